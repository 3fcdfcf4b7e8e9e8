// The command line of zuva-station: the recorder's options, the check, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/StationCommandLine.h"

namespace zuva::app {
namespace {

TEST(StationCommandLine, TakesTheRecordersOptionsAndIgnoresHeadless) {
    const auto c = StationCommandLine::parse(
        {"--headless", "--every-hour", "--remarks", "Site 4", "--config=/etc/zuva-station/site.ini"});
    EXPECT_TRUE(c.everyHour);
    EXPECT_EQ(c.remarks, "Site 4");
    EXPECT_EQ(c.config, "/etc/zuva-station/site.ini");
    EXPECT_FALSE(c.checkConfig);

    const auto check = StationCommandLine::parse({"--check-config", "site.ini", "--before-start"});
    EXPECT_EQ(check.checkConfig, "site.ini");
    EXPECT_TRUE(check.beforeStart);
    EXPECT_TRUE(StationCommandLine::parse({"--version", "--bogus"}).version);
    EXPECT_TRUE(StationCommandLine::parse({"-h"}).help);
}

TEST(StationCommandLine, RefusesWhatDoesNotBelong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--config"}, "unknown argument '--config'"},
        {{"day.zuv"}, "zuva-station records only; data files open in zuva-logger's viewer (given: 'day.zuv')"},
        {{"--before-start"}, "--before-start goes with --check-config PATH"},
        {{"--check-config", "a.ini", "--config", "b.ini"},
         "--check-config PATH checks a file and records nothing; it takes no other option than --before-start"},
    };
    for (const Case& c : cases) {
        try {
            StationCommandLine::parse(c.args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const CommandLineError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace zuva::app
