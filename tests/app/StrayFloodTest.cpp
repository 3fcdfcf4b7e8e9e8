// zuva-logger --headless against zuva-sim with stray bytes after every frame (from
// the start of the run, or for a few seconds in its middle) and with frames whose
// checksum is right but whose date cannot be real. Every good frame the
// simulator's journal shows must be in the data file at its place, no second may
// be missing, and the log says the stray bytes once and then sums them up, without
// a lost second or a clock step that never happened.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessRun.h"
#include "SimJournal.h"
#include "SimulatedUnit.h"
#include "TestDirectory.h"
#include "recording/SecondRecordEncoder.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::JournalSecond;
using testing::readFile;

struct FloodCase {
    const char* name;
    int rateIndex;
    int rate;
    std::vector<std::string> faults;  // zuva-sim's options
    bool strays;                      // stray bytes are sent
    bool impossibleDates;             // frames with impossible dates are sent
    bool wholeRun;                    // the stray bytes last from the start to the end
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class StrayFlood : public ::testing::TestWithParam<FloodCase> {
protected:
    void SetUp() override { fs::create_directory(dir / "data"); }
    testing::TestDirectory scratch{"zuva-flood"};
    const fs::path dir = scratch.path();
};

// "Reception: N bytes passed over, M frames taken in the last minute": N and M.
bool summaryCounts(const std::string& m, unsigned long long* bytes, unsigned long long* frames) {
    return std::sscanf(m.c_str(), "Reception: %llu bytes passed over, %llu frames taken in the last minute", bytes,
                       frames) == 2 &&
           m.find(" frames taken in the last minute") != std::string::npos;
}

TEST_P(StrayFlood, EveryGoodFrameIsRecordedAndTheStrayBytesAreSaidOnceThenSummedUp) {
    const FloodCase c = GetParam();
    const std::vector<std::string> env = testing::runtimeIn(dir);
    const fs::path journalPath = dir / "journal.txt";
    std::vector<std::string> args{"--name", "flood", "--journal", journalPath.string(), "--burst", "8"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    testing::SimulatedUnit sim(dir, args, env);
    ASSERT_FALSE(sim.port().empty()) << sim.errors();

    ASSERT_NO_FATAL_FAILURE(testing::recordThenStop(sim, dir, env, c.rateIndex, 14s));

    const testing::Journal journal = testing::readJournal(journalPath);
    if (c.strays) {
        ASSERT_GT(journal.strayBytes, 0u) << "no stray bytes were sent";
    }
    if (c.impossibleDates) {
        ASSERT_GT(journal.impossibleFrames, 0u) << "no impossible frame was sent";
    }

    // 14 s of running: the start-up, two seconds of warm-up and the shut-down aside.
    // From the first record on every second of the journal is recorded, in order,
    // with every frame that came whole at its place.
    testing::RecordsInJournal run;
    ASSERT_NO_FATAL_FAILURE(
        testing::alignWithJournal(dir / "data", c.rate, journal, 8, run, "log:\n" + readFile(dir / "zuva.log")));
    const std::vector<std::vector<std::uint8_t>>& records = run.recorded.records;
    const std::size_t firstIndex = run.firstIndex;
    int runs = 0;  // runs of positions the line itself lost (the pseudo-terminal's queue)
    for (std::size_t i = 0; i < records.size(); ++i) {
        const JournalSecond& sec = journal.seconds[firstIndex + i];
        ASSERT_EQ(records[i], testing::expectedRecord(testing::filled(sec, &runs), c.rate))
            << "record " << i << " at " << sec.hour << ":" << sec.minute << ":" << sec.second << ", "
            << 256 - sec.seen.count() << " positions without a frame on the line";
    }

    const std::vector<std::string> log = testing::logMessages(dir / "zuva.log");
    int strayLines = 0;
    int summaries = 0;
    int invalidLines = 0;
    unsigned long long summedBytes = 0;
    for (const std::string& m : log) {
        if (m.rfind("Reception: stray bytes between frames; ", 0) == 0) ++strayLines;
        unsigned long long bytes = 0;
        unsigned long long frames = 0;
        if (summaryCounts(m, &bytes, &frames)) {
            ++summaries;
            summedBytes += bytes;
            EXPECT_GT(frames, 0u) << m;
        }
        if (m.rfind("Invalid date or time: buf19=", 0) == 0) ++invalidLines;
        EXPECT_EQ(m.rfind("Lost seconds: ", 0), std::string::npos) << m;
        EXPECT_EQ(m.find("clock stepped"), std::string::npos) << m;
        EXPECT_EQ(m.find("System does not respond"), std::string::npos) << m;
        if (runs == 0) {
            EXPECT_EQ(m.rfind("Corrected data: ", 0), std::string::npos) << m;
        }
    }
    if (c.strays) {
        EXPECT_EQ(strayLines, 1) << "one line while it lasts";
        EXPECT_GE(summaries, 1) << "and the bounded summary";
        // Every stray byte the logger read is counted; those still on the line when
        // it stopped are not.
        EXPECT_LE(summedBytes, journal.strayBytes);
        if (!c.wholeRun) {
            EXPECT_EQ(summedBytes, journal.strayBytes);
        } else {
            EXPECT_GE(summedBytes, journal.strayBytes * 3 / 4);
        }
    } else {
        EXPECT_EQ(strayLines, 0);
        EXPECT_EQ(summaries, 0);
    }
    if (c.impossibleDates) {
        // Each one the logger read is refused with its own line (ten a minute at most).
        EXPECT_GE(invalidLines, 1);
        EXPECT_LE(invalidLines, static_cast<int>(journal.impossibleFrames));
    }
    EXPECT_LT(log.size(), 60u) << "the log stays short";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StrayFlood,
    ::testing::Values(
        // The fault as it was found: 1 to 3 bytes (a sync byte among them) before every frame.
        FloodCase{"FromTheStartAt256Hz", 8, 256, {"--junk-every", "1"}, true, false, true},
        FloodCase{"FromTheStartAt64Hz", 6, 64, {"--junk-every", "1"}, true, false, true},
        // 40 pseudo-random bytes, one in four a sync byte, after every frame for five seconds.
        FloodCase{"InTheMiddleAt256Hz",
                  8,
                  256,
                  {"--junk-every", "1", "--junk-bytes", "40", "--junk-at", "5", "--junk-for", "5"},
                  true,
                  false,
                  false},
        FloodCase{"InTheMiddleAt64Hz",
                  6,
                  64,
                  {"--junk-every", "1", "--junk-bytes", "40", "--junk-at", "5", "--junk-for", "5"},
                  true,
                  false,
                  false},
        // A frame with a right checksum and an impossible date, then clean data.
        FloodCase{"ImpossibleDatesAt256Hz", 8, 256, {"--bad-date-every", "1000"}, false, true, false}),
    [](const ::testing::TestParamInfo<FloodCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zuva::app
