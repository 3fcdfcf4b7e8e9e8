// zuva-logger --headless against zuva-sim as an operator reads it: the severities on
// standard error (the journal), the clock watch across a port gap with the simulator
// started again, an instrument clock hours off, and the day's counters across a port
// gap and a kill -9 with a restart.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessRun.h"
#include "SimJournal.h"
#include "SimulatedUnit.h"
#include "TestDirectory.h"
#include "products/DayCountersFile.h"
#include "support/WaitFor.h"
#include "recording/SecondRecordEncoder.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::readLines;

class StationSignals : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "data");
        // The day's counters are of one UTC day: the run must not cross midnight.
        const std::time_t now = std::time(nullptr);
        if (now % 86400 > 86400 - 240) GTEST_SKIP() << "too close to midnight UTC for a run of a few minutes";
    }
    // Recording at 1 Hz from the simulated unit named "gap".
    void writeIni() {
        std::ofstream(dir / "zuva.ini") << testing::recorderSettings((dir / "zuva-ports" / "gap").string(), 0, dir / "data");
    }
    std::unique_ptr<testing::ChildProcess> startLogger(const std::string& name) {
        return testing::startHeadless(dir, testing::runtimeIn(dir), name);
    }
    std::unique_ptr<testing::SimulatedUnit> startSim(const std::string& name, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--name", "gap"});
        auto sim = std::make_unique<testing::SimulatedUnit>(dir, args, testing::runtimeIn(dir), name);
        EXPECT_FALSE(sim->port().empty()) << sim->errors();
        return sim;
    }
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        return support::waitFor(done, limit);
    }
    std::size_t lines(const std::string& name) const { return readLines(dir / (name + ".out")).size(); }
    std::string log() const { return readFile(dir / "zuva.log"); }
    // The seconds of the day the data files hold (record bytes 1..3: hour, minute, second).
    std::set<int> recordedSeconds() const {
        std::set<int> seconds;
        for (const auto& r : testing::recordedIn(dir / "data", 1).records) seconds.insert(r[1] * 3600 + r[2] * 60 + r[3]);
        return seconds;
    }
    products::DayCounters counters() const {
        std::string problem;
        const auto c = products::DayCountersFile::read((dir / products::DayCountersFile::kFileName).string(), problem);
        EXPECT_TRUE(c.has_value()) << problem;
        return c.value_or(products::DayCounters{});
    }

    testing::TestDirectory scratch{"zuva-signals"};
    const fs::path dir = scratch.path();
};

// The unit is away for 26 s (the simulator killed and started again, on the PC's
// clock): the port loss is an error in the journal, the clock is neither said to
// have stepped nor to be off, and the day's counters say 1 port loss and the seconds
// missing. Then the logger is killed with SIGKILL and started again: the counters go
// on, the seconds it was away counted as missing, and agree with the data files.
TEST_F(StationSignals, APortGapAndAKillLeaveTheTruthInTheJournalAndTheDaysCounters) {
    writeIni();
    auto sim = startSim("sim1");
    auto logger = startLogger("logger1");
    ASSERT_TRUE(waitFor([&] { return lines("logger1") >= 5; })) << readFile(dir / "logger1.err");

    sim->signal(SIGKILL);
    ASSERT_EQ(sim->wait(10s), 128 + SIGKILL);
    ASSERT_TRUE(waitFor([&] { return log().find("ComPort lost: ") != std::string::npos; })) << log();
    std::this_thread::sleep_for(26s);
    sim = startSim("sim2");
    ASSERT_TRUE(waitFor([&] { return log().find("ComPort reconnected: ") != std::string::npos; })) << log();
    const std::size_t before = lines("logger1");
    ASSERT_TRUE(waitFor([&] { return lines("logger1") >= before + 8; })) << log();

    // The journal: the loss an error, its end and the clock information.
    const std::string journal = readFile(dir / "logger1.err");
    EXPECT_NE(journal.find("<3>ComPort lost: "), std::string::npos) << journal;
    EXPECT_NE(journal.find("<6>ComPort reconnected: "), std::string::npos) << journal;
    EXPECT_NE(journal.find("<6>Clock offset: PC minus instrument "), std::string::npos) << journal;
    EXPECT_EQ(journal.find("stepped"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("beyond the limit"), std::string::npos) << journal;
    for (const std::string& line : readLines(dir / "logger1.err"))
        EXPECT_FALSE(line.rfind("<4>", 0) == 0 && line.find("lock") != std::string::npos) << line;

    // The counters of the day so far agree with the data files.
    {
        const std::set<int> seconds = recordedSeconds();
        const products::DayCounters c = counters();
        EXPECT_EQ(c.portLosses, 1u);
        // The second being written when the state was read may be one ahead of it.
        EXPECT_NEAR(static_cast<double>(c.secondsRecorded), static_cast<double>(seconds.size()), 1.0);
        // The unit was away 26 s and more (its start again takes a moment): that many seconds.
        EXPECT_GE(c.secondsMissing(), 25u);
        EXPECT_LE(c.secondsMissing(), 60u);
    }

    logger->signal(SIGKILL);
    ASSERT_EQ(logger->wait(10s), 128 + SIGKILL);
    std::this_thread::sleep_for(5s);
    auto restarted = startLogger("logger2");
    ASSERT_TRUE(waitFor([&] { return lines("logger2") >= 6; })) << readFile(dir / "logger2.err");
    restarted->signal(SIGTERM);
    ASSERT_EQ(restarted->wait(30s), 0) << readFile(dir / "logger2.err");
    sim->signal(SIGTERM);

    const std::set<int> seconds = recordedSeconds();
    const products::DayCounters c = counters();
    ASSERT_FALSE(seconds.empty());
    ASSERT_TRUE(c.last.has_value());
    EXPECT_EQ(c.periodStart, *seconds.begin());
    EXPECT_EQ(*c.last, *seconds.rbegin());
    EXPECT_EQ(c.portLosses, 1u);
    // A kill can fall between a record and the counters' write: one second at most.
    EXPECT_LE(c.secondsRecorded, seconds.size());
    EXPECT_GE(c.secondsRecorded + 1, seconds.size());
    const std::uint64_t span = static_cast<std::uint64_t>(*seconds.rbegin() - *seconds.begin() + 1);
    EXPECT_GE(c.secondsMissing(), span - seconds.size());
    EXPECT_LE(c.secondsMissing(), span - seconds.size() + 1);
    EXPECT_GE(c.secondsMissing(), 25u);  // the port gap and the time the logger was away
}

// An instrument clock 16 hours off is a warning in the journal, said once.
TEST_F(StationSignals, AnInstrumentClockHoursOffIsAWarningSaidOnce) {
    writeIni();
    const std::time_t off = std::time(nullptr) - 16 * 3600;
    std::tm tm{};
    gmtime_r(&off, &tm);
    char start[32];
    std::strftime(start, sizeof start, "%Y-%m-%d %H:%M:%S", &tm);
    auto sim = startSim("sim", {"--start", start});
    auto logger = startLogger("logger");
    ASSERT_TRUE(waitFor([&] { return log().find("Warning: clock offset beyond the limit of 1.000 s: ") != std::string::npos; }))
        << log();
    const std::size_t at = lines("logger");
    ASSERT_TRUE(waitFor([&] { return lines("logger") >= at + 5; })) << log();
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "logger.err");
    sim->signal(SIGTERM);
    std::size_t warnings = 0;
    for (const std::string& line : readLines(dir / "logger.err")) {
        if (line.find("clock offset beyond the limit") == std::string::npos) continue;
        ++warnings;
        EXPECT_EQ(line.rfind("<4>Warning: clock offset beyond the limit of 1.000 s: PC minus instrument +576", 0), 0u)
            << line;
    }
    EXPECT_EQ(warnings, 1u) << readFile(dir / "logger.err");
}

}  // namespace
}  // namespace zuva::app
