// The known name nearest to a misspelt one, as --check-config names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/IniText.h"
#include "settings/NearestName.h"

namespace zuva::settings {
namespace {

// distance counts single-character changes, insertions, deletions and swaps of neighbouring
// characters, ignoring case: "Hots" to "Host" is one swap, and "Level" to "Lvl" is two deletions.
TEST(NearestName, CountsChangesInsertionsDeletionsAndSwapsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    for (const Case& c : std::vector<Case>{{"Host", "host", 0},
                                           {"Hots", "Host", 1},
                                           {"Gian", "Gain", 1},
                                           {"sensitivty", "sensitivity", 1},
                                           {"Port", "Ports", 1},
                                           {"Level", "Lvl", 2},
                                           {"", "Start", 5},
                                           {"abc", "xyz", 3}}) {
        EXPECT_EQ(NearestName::distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // Each pair is checked both ways, so the distance must not depend on argument order.
        EXPECT_EQ(NearestName::distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

// find returns the known name at the smallest distance, the earliest in the list on a tie, and ""
// for an empty list.
TEST(NearestName, PicksTheClosestKnownNameAndTheFirstOnATie) {
    const std::vector<std::string> keys{"Host", "Port", "Username", "Password", "PasswordFile", "CaFile"};
    EXPECT_EQ(NearestName::find("Hots", keys), "Host");
    EXPECT_EQ(NearestName::find("passwordfle", keys), "PasswordFile");
    EXPECT_EQ(NearestName::find("Pst", keys), "Host");  // Host and Port both 2 away
    EXPECT_EQ(NearestName::find("x", {}), "");
}

TEST(IniTextEntries, TellsHeadersAndKeysWithTheirSectionsAndLines) {
    // The text mixes CRLF and LF, a key before any header, a comment, a blank line, a line without
    // '=', an unclosed '[' and a last line with no line break.
    const std::string text = "Lone=1\r\n[Config]\n; a comment\nGain = 2 \n\n[ Mqtt ]\nHost=b\nno equals sign\n[broken\nX=";
    std::vector<std::string> seen;
    IniText::forEachEntry(text, [&seen](const IniText::Entry& e) {
        seen.push_back(std::to_string(e.line) + " [" + std::string(e.section) + "] " + std::string(e.key) + "=" +
                       std::string(e.value));
    });
    // Headers come with an empty key and value, and lines are numbered from 1. The key before any
    // header has an empty section, the header name is trimmed, and the unclosed '[' keeps [Mqtt]
    // as the section.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 [] Lone=1", "2 [Config] =", "4 [Config] Gain=2", "6 [Mqtt] =",
                                              "7 [Mqtt] Host=b", "10 [Mqtt] X="}));
}

}  // namespace
}  // namespace zuva::settings
