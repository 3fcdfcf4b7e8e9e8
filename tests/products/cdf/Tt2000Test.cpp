// TT2000 against known values, across the leap second of 2016-12-31, and the choice
// of the leap-second list with its expiry warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "products/cdf/Tt2000.h"

namespace zuva::products::cdf {
namespace {

using recording::UtcDateTime;

// One case: a UTC calendar time and the TT2000 nanosecond count expected for it.
struct Known {
    const char* name;
    UtcDateTime utc;
    std::int64_t tt2000;
};

// Gives gtest the case name for failure messages instead of a byte dump.
void PrintTo(const Known& k, std::ostream* os) { *os << k.name; }

class Tt2000Known : public ::testing::TestWithParam<Known> {};

// Every case is a whole second. So the way back must give zero nanoseconds and flag leap only for
// second 60.
TEST_P(Tt2000Known, ConvertsBothWays) {
    const LeapSecondTable table = LeapSecondTable::builtIn();
    const Tt2000 tt(table);
    const Known& k = GetParam();
    EXPECT_EQ(tt.fromUtc(k.utc), k.tt2000);
    const Tt2000::Utc back = tt.toUtc(k.tt2000);
    EXPECT_EQ(back.time.year, k.utc.year);
    EXPECT_EQ(back.time.month, k.utc.month);
    EXPECT_EQ(back.time.day, k.utc.day);
    EXPECT_EQ(back.time.hour, k.utc.hour);
    EXPECT_EQ(back.time.minute, k.utc.minute);
    EXPECT_EQ(back.time.second, k.utc.second);
    EXPECT_EQ(back.nanoseconds, 0);
    EXPECT_EQ(back.leap, k.utc.second == 60);
}

// Worked values: noon UTC of J2000 is 64.184 s of TT2000 (32 s TAI-UTC plus 32.184). Seconds 59,
// 60 and 00 across the leap are one TT2000 second apart each. From 2017-01-02 to 2026-03-14 the
// count grows by exactly 3358 days, so no step lies between. Before 1972 the formula takes
// 946728000 s back to 1970 with a 10 s offset.
INSTANTIATE_TEST_SUITE_P(
    Values, Tt2000Known,
    ::testing::Values(Known{"J2000NoonUtc", {2000, 1, 1, 12, 0, 0}, 64184000000},
                      Known{"DayBeforeTheLeapDay", {2016, 12, 30, 0, 0, 0}, 536328068184000000},
                      Known{"LastSecondBeforeTheLeap", {2016, 12, 31, 23, 59, 59}, 536500867184000000},
                      Known{"TheLeapSecond", {2016, 12, 31, 23, 59, 60}, 536500868184000000},
                      Known{"FirstSecondAfterTheLeap", {2017, 1, 1, 0, 0, 0}, 536500869184000000},
                      Known{"DayAfterTheLeap", {2017, 1, 2, 0, 0, 0}, 536587269184000000},
                      Known{"ADayOf2026", {2026, 3, 14, 0, 0, 0}, 826718469184000000},
                      Known{"Before1972", {1970, 1, 1, 0, 0, 0}, (-946728000 + 10) * 1000000000LL + 32184000000}),
    [](const auto& param) { return std::string(param.param.name); });

// Unix noon of J2000 is 946728000; minus 64.184 s gives epoch 946727935 and 816000000 ns for
// TT2000 zero.
TEST(Tt2000, TheEpochItselfIsElevenSecondsAndAFractionBeforeNoonUtc) {
    const LeapSecondTable table = LeapSecondTable::builtIn();
    const Tt2000 tt(table);
    const Tt2000::Utc zero = tt.toUtc(0);
    EXPECT_EQ(zero.epoch, 946727935);  // 2000-01-01T11:58:55
    EXPECT_EQ(zero.nanoseconds, 816000000);
    EXPECT_EQ(tt.fromEpoch(946727935, 816000000), 0);
    // Half a second into the leap second stays in it.
    const Tt2000::Utc half = tt.toUtc(536500868184000000 + 500000000);
    EXPECT_TRUE(half.leap);
    EXPECT_EQ(half.time.second, 60);
    EXPECT_EQ(half.nanoseconds, 500000000);
    // 1483228799 is the Unix second of 23:59:59, so the leap second shares its epoch and only leap
    // and second 60 tell them apart.
    EXPECT_EQ(half.epoch, 1483228799);
}

class LeapList : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }
    void write(const std::string& text) { std::ofstream(path_) << text; }
    // The process id in the name keeps parallel runs of the test binary off each other's file;
    // TearDown removes it.
    std::string path_ = (std::filesystem::temp_directory_path() / ("zuva-leap-" + std::to_string(::getpid()))).string();
};

// Writes the built-in steps in the leap-seconds list format: seconds since 1900 (Unix plus
// 2208988800), TAI-UTC, and a comment.
std::string builtInLines() {
    std::string text;
    const LeapSecondTable table = LeapSecondTable::builtIn();
    for (const auto& s : table.steps())
        text += std::to_string(s.utc + 2208988800) + "\t" + std::to_string(s.taiMinusUtc) + "\t# step\n";
    return text;
}

constexpr std::int64_t kDec2026 = 1796256000;  // 2026-12-01

TEST_F(LeapList, TakesTheSystemListWhenItKnowsMoreAndWarnsOnceItHasExpired) {
    // A list that knows a step the built-in copy does not (2027-01-01, 38 s), valid to 2027-06-28.
    write("#@\t4023129600\n" + builtInLines() + "4007750400\t38\t# 1 Jan 2027\n");
    std::string warning;
    const LeapSecondTable t = LeapSecondTable::load(path_, kDec2026, warning);
    EXPECT_EQ(t.source(), path_);
    // 29 steps are the built-in ones plus the added 2027 step, so the longer system list wins.
    EXPECT_EQ(t.steps().size(), 29u);
    EXPECT_EQ(t.taiMinusUtc(1798761600), 38);
    EXPECT_EQ(t.lastStepDay(), 20270101);
    EXPECT_EQ(warning, "");
    // The same list read after its expiry: still used, with one line.
    const LeapSecondTable late = LeapSecondTable::load(path_, 1830100000, warning);
    EXPECT_EQ(late.steps().size(), 29u);
    EXPECT_EQ(warning, "Leap seconds: " + path_ + " expired on 2027-06-28; it is used as it stands (its last leap second: 2027-01-01)");
}

TEST_F(LeapList, KeepsTheBuiltInCopyWhenTheListKnowsLessOrCannotBeRead) {
    std::string warning;
    // A list with fewer steps loses. At kDec2026 the built-in copy has itself expired, so the
    // warning names it.
    write("#@\t3991593600\n2272060800\t10\n2287785600\t11\n");
    EXPECT_EQ(LeapSecondTable::load(path_, kDec2026, warning).source(), "the built-in list");
    EXPECT_EQ(warning, "Leap seconds: the built-in list expired on 2026-06-28; it is used as it stands (its last leap second: 2017-01-01)");
    write("2272060800\t10\n2287785600\t12\n");  // a step of two seconds: not a leap-second list
    EXPECT_EQ(LeapSecondTable::load(path_, 1700000000, warning).source(), "the built-in list");
    // Each load rewrites warning; at 1700000000 the built-in copy is still valid, so it comes back
    // empty.
    EXPECT_EQ(warning, "");
    EXPECT_EQ(LeapSecondTable::load(path_ + ".missing", 1700000000, warning).source(), "the built-in list");
}

TEST(LeapSecondTable, TheBuiltInCopyAgreesWithTheSystemList) {
    std::string warning;
    // Reads the machine's list. A missing file falls back to the built-in table, which then agrees
    // with itself.
    const LeapSecondTable system = LeapSecondTable::load(LeapSecondTable::kSystemList, 1700000000, warning);
    const auto& a = system.steps();
    const LeapSecondTable builtIn = LeapSecondTable::builtIn();
    const auto& b = builtIn.steps();
    ASSERT_GE(a.size(), b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(a[i].utc, b[i].utc) << i;
        EXPECT_EQ(a[i].taiMinusUtc, b[i].taiMinusUtc) << i;
    }
}

}  // namespace
}  // namespace zuva::products::cdf
