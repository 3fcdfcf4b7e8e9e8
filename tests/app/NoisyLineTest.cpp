// zuva-logger --headless against zuva-sim on a noisy line: frames written sixteen
// at a time, wrong checksums, frames left out and stray bytes between frames.
// Every good frame the simulator's journal shows must be in the data file, byte
// for byte; every position without one holds the nearest earlier good sample of
// its own second; no second that had good frames is missing; the log names each
// correction (or counts it in a summary line) and stays short.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessRun.h"
#include "TestDirectory.h"
#include "SimJournal.h"
#include "SimulatedUnit.h"
#include "recording/SecondRecordEncoder.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::JournalSecond;

struct NoisyCase {
    const char* name;
    int rateIndex;
    int rate;
    int badEvery;
    int dropEvery;
    int junkEvery;
    // Simulated seconds per real second: the logger's input queue holds 51200 bytes, some
    // ten seconds of frames at 256 Hz in real time but only ten divided by this factor
    // here, so a factor above 4 lets a logger held for a moment on a busy machine
    // overflow it. The rare faults come from a longer run instead.
    double rateMultiplier;
    int recordSeconds;
};

// Readable in the test output.
void PrintTo(const NoisyCase& c, std::ostream* out) {
    *out << c.name << " (" << c.rate << " Hz, bad every " << c.badEvery << ", drop every " << c.dropEvery
         << ", junk every " << c.junkEvery << ", x" << c.rateMultiplier << " for " << c.recordSeconds << " s)";
}

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {
protected:
    void SetUp() override {
        fs::create_directory(dir / "data");
    }
    testing::TestDirectory scratch{"zuva-noisy"};
    const fs::path dir = scratch.path();
};

int countOf(const std::string& summary) {
    // "<kind>: N more in the last minute"
    const auto colon = summary.find(": ");
    return std::atoi(summary.c_str() + colon + 2);
}

TEST_P(NoisyLine, EveryGoodFrameIsRecordedAndEveryGapFilledFromItsOwnSecond) {
    const NoisyCase c = GetParam();
    const std::vector<std::string> env = testing::runtimeIn(dir);
    const fs::path journalPath = dir / "journal.txt";
    char multiplier[32];
    std::snprintf(multiplier, sizeof multiplier, "%g", c.rateMultiplier);
    testing::SimulatedUnit sim(dir,
                               {"--name", "noisy", "--journal", journalPath.string(), "--burst", "16",
                                "--bad-checksum-every", std::to_string(c.badEvery), "--drop-frame-every",
                                std::to_string(c.dropEvery), "--junk-every", std::to_string(c.junkEvery),
                                "--rate-multiplier", multiplier},
                               env);
    ASSERT_FALSE(sim.port().empty()) << sim.errors();

    ASSERT_NO_FATAL_FAILURE(testing::recordThenStop(sim, dir, env, c.rateIndex, std::chrono::seconds(c.recordSeconds)));

    const testing::Journal journal = testing::readJournal(journalPath);
    ASSERT_GT(journal.badFrames, 0u) << "the line was not noisy";

    // From the first record on, every second of the journal is recorded, in order,
    // with its good frames and its gaps filled from itself.
    testing::RecordsInJournal run;
    ASSERT_NO_FATAL_FAILURE(testing::alignWithJournal(dir / "data", c.rate, journal, 7, run));
    const std::vector<std::vector<std::uint8_t>>& records = run.recorded.records;
    const std::size_t firstIndex = run.firstIndex;
    int runs = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const JournalSecond& sec = journal.seconds[firstIndex + i];
        const JournalSecond made = testing::filled(sec, &runs);
        ASSERT_EQ(records[i], testing::expectedRecord(made, c.rate))
            << "record " << i << " at " << sec.hour << ":" << sec.minute << ":" << sec.second << ", "
            << 256 - sec.seen.count() << " positions without a good frame";
    }
    // No second with good frames is missing before the last one recorded: the
    // journal's seconds are consecutive there.
    for (std::size_t i = firstIndex + 1; i < firstIndex + records.size(); ++i) {
        const JournalSecond& a = journal.seconds[i - 1];
        const JournalSecond& b = journal.seconds[i];
        EXPECT_EQ((b.hour * 3600 + b.minute * 60 + b.second) - (a.hour * 3600 + a.minute * 60 + a.second), 1)
            << "the stream itself skipped a second";
    }
    EXPECT_GT(runs, 0) << "no frame was left out in the recorded seconds";

    // The log: each filled run is named, or counted in a summary line; few lines.
    const std::vector<std::string> log = testing::logMessages(dir / "zuva.log");
    int corrected = 0;
    int checksumLines = 0;
    for (const std::string& m : log) {
        const bool summary = m.find(" more in the last minute") != std::string::npos;
        if (m.rfind("Corrected data: ", 0) == 0) corrected += summary ? countOf(m) : 1;
        if (m.rfind("Checksum error", 0) == 0) ++checksumLines;
        EXPECT_EQ(m.rfind("Lost seconds: ", 0), std::string::npos) << m;
        EXPECT_EQ(m.rfind("Input queue overflow", 0), std::string::npos) << m;
        EXPECT_EQ(m.find("System does not respond"), std::string::npos) << m;
    }
    EXPECT_GE(corrected, runs) << "every filled run of a recorded second is in the log";
    EXPECT_GT(checksumLines, 0);
    EXPECT_LT(log.size(), 100u) << "the log grows by under a hundred lines a minute";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, NoisyLine,
    ::testing::Values(NoisyCase{"OnePer100At256Hz", 8, 256, 100, 131, 173, 1.0, 12},
                      NoisyCase{"OnePer1000At64Hz", 6, 64, 1000, 1300, 1700, 4.0, 12},
                      NoisyCase{"OnePer10000At256Hz", 8, 256, 10000, 9000, 7000, 4.0, 24}),
    [](const ::testing::TestParamInfo<NoisyCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zuva::app
