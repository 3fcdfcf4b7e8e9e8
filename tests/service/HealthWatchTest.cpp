// The disk-space and clock-offset watches, driven with constructed seconds and an
// injected clock and free space.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/CompletedSecond.h"
#include "fakes/RecordingLog.h"
#include "recording/DataFileSink.h"
#include "service/ClockOffsetWatch.h"
#include "service/DiskSpaceWatch.h"

namespace zuva::service {
namespace {

using Lines = std::vector<std::string>;

class Seconds {
public:
    // Second `n` after 2024-06-30 23:59:58 (crossing midnight at n = 2).
    acquisition::CompletedSecond at(std::int64_t n, std::uint16_t averaging = 4) {
        const std::int64_t base = ClockOffsetWatch::epochSeconds({2024, 6, 30}, {23, 59, 58}) + n;
        const std::int64_t day = base / 86400;
        const int sod = static_cast<int>(base % 86400);
        acquisition::CompletedSecond s;
        s.date = day == ClockOffsetWatch::epochSeconds({2024, 6, 30}, {0, 0, 0}) / 86400
                     ? acquisition::FrameDate{2024, 6, 30}
                     : acquisition::FrameDate{2024, 7, 1};
        s.time = {sod / 3600, sod / 60 % 60, sod % 60};
        s.averaging = averaging;
        s.record = &record_;
        return s;
    }
    static double epoch(std::int64_t n) {
        return static_cast<double>(ClockOffsetWatch::epochSeconds({2024, 6, 30}, {23, 59, 58}) + n);
    }

private:
    recording::SecondRecord record_;
};

TEST(ClockOffsetWatch, InstrumentSecondsAreCountedFromTheCalendar) {
    EXPECT_EQ(ClockOffsetWatch::epochSeconds({2000, 1, 1}, {0, 0, 0}), 946684800);
    EXPECT_EQ(ClockOffsetWatch::epochSeconds({2024, 2, 29}, {12, 34, 56}), 1709210096);
}

// A watch over the seconds of the fixture, each completed at a PC time the test sets.
class ClockWatchRun {
public:
    explicit ClockWatchRun(double limit = 1.0) : watch(log, [this] { return pc; }, limit) {
        watch.setOnMeasured([this](double offset) { measured.push_back(offset); });
    }
    // Second n completes `delay` seconds after its end by the PC's clock.
    void second(std::int64_t n, double delay) { secondAt(n, Seconds::epoch(n) + 1.0 + delay); }
    void secondAt(std::int64_t n, double pcTime) {
        pc = pcTime;
        watch.secondCompleted(seconds.at(n));
    }

    fakes::RecordingLog log;
    double pc = 0;
    ClockOffsetWatch watch;
    Seconds seconds;
    std::vector<double> measured;
};

TEST(ClockOffsetWatch, LogsTheFirstOffsetOfSecondsArrivingAsTheyHappen) {
    ClockWatchRun run;
    EXPECT_EQ(run.watch.offset(), std::nullopt);
    for (int n = 0; n < 5; ++n) run.second(n, 0.120);
    // The first second has nothing to be compared with: it is not measured.
    EXPECT_EQ(run.measured.size(), 4u);
    ASSERT_TRUE(run.watch.offset().has_value());
    EXPECT_NEAR(*run.watch.offset(), 0.120, 1e-6);
    EXPECT_EQ(run.log.lines, (Lines{"Clock offset: PC minus instrument +0.120 s"}));
    EXPECT_EQ(run.log.severities, std::vector<recording::Severity>{recording::Severity::Info});
    EXPECT_FALSE(run.watch.exceeded());
}

// The instrument is away for 26 s (the simulator killed and started again on the
// PC's clock): the second cut off by the gap completes only when data come back,
// 26 s late, and the instrument's time jumps across the gap. Neither is a step, a
// warning or a measurement; the offset stays the true one.
TEST(ClockOffsetWatch, APortGapIsNeitherAStepNorAnOffset) {
    ClockWatchRun run;
    for (int n = 0; n < 5; ++n) run.second(n, 0.001);
    run.log.clear();
    const std::size_t before = run.measured.size();
    run.second(5, 0.001 + 26.0);  // the cut-off second, completed by the first frame after the gap
    run.second(32, 0.004);        // the first second after the gap, one PC second later
    EXPECT_EQ(run.measured.size(), before);
    for (int n = 33; n < 38; ++n) run.second(n, 0.004);
    EXPECT_TRUE(run.log.lines.empty()) << run.log.lines.front();
    EXPECT_NEAR(*run.watch.offset(), 0.004, 1e-6);
    for (const double offset : run.measured) EXPECT_LT(offset, 0.01);

    // A port loss said by the port itself: the next second starts afresh too.
    run.watch.interrupted();
    run.second(60, 0.002);
    run.second(61, 0.002);
    EXPECT_TRUE(run.log.lines.empty()) << run.log.lines.front();
}

// Seconds read in a burst from a backlog (the PC was busy) are late by the backlog,
// not by the clock: they are not measured until seconds arrive as they happen again.
TEST(ClockOffsetWatch, ABacklogReadInABurstIsNotMeasured) {
    ClockWatchRun run;
    for (int n = 0; n < 3; ++n) run.second(n, 0.100);
    const double resumed = Seconds::epoch(12) + 0.2;
    for (int n = 3; n < 12; ++n) run.secondAt(n, resumed + 0.001 * n);  // nine seconds within 10 ms
    for (int n = 12; n < 15; ++n) run.second(n, 0.100);
    for (const double offset : run.measured) EXPECT_NEAR(offset, 0.100, 1e-6);
    EXPECT_EQ(run.log.lines, (Lines{"Clock offset: PC minus instrument +0.100 s"}));
}

TEST(ClockOffsetWatch, AJumpBetweenSecondsArrivingASecondApartIsAStep) {
    ClockWatchRun run(20.0);
    for (int n = 0; n < 4; ++n) run.second(n, 0.120);
    run.log.clear();
    // The instrument's clock jumps 10 s ahead while the PC sees one second pass.
    run.secondAt(14, run.pc + 1.0);
    EXPECT_EQ(run.log.lines, (Lines{"Warning: instrument clock stepped by +10 s at 2024 07 01 00 00 12"}));
    EXPECT_EQ(run.log.severities, std::vector<recording::Severity>{recording::Severity::Warning});
    EXPECT_NEAR(*run.watch.offset(), -9.880, 1e-6);
}

// An instrument clock hours off (16 h, as an unsynchronised unit may be) is warned of
// once, after kConfirm measured seconds beyond the limit; back within, one line says so.
TEST(ClockOffsetWatch, AnOffsetBeyondTheLimitIsWarnedOfOnceAndItsEndIsSaid) {
    ClockWatchRun run;
    const double off = -58864.135;
    for (int n = 0; n < 10; ++n) run.second(n, off);
    EXPECT_TRUE(run.watch.exceeded());
    EXPECT_EQ(run.log.lines, (Lines{"Clock offset: PC minus instrument -58864.135 s",
                                    "Warning: clock offset beyond the limit of 1.000 s: PC minus instrument "
                                    "-58864.135 s"}));
    EXPECT_EQ(run.log.severities,
              (std::vector<recording::Severity>{recording::Severity::Info, recording::Severity::Warning}));
    // One second back within the limit changes nothing; kConfirm of them do.
    run.log.clear();
    run.secondAt(100, Seconds::epoch(100) + 1.05);
    run.secondAt(101, Seconds::epoch(101) + 1.05);
    EXPECT_TRUE(run.log.lines.empty());
    run.secondAt(102, Seconds::epoch(102) + 1.05);
    run.secondAt(103, Seconds::epoch(103) + 1.05);
    run.secondAt(104, Seconds::epoch(104) + 1.05);
    EXPECT_FALSE(run.watch.exceeded());
    EXPECT_EQ(run.log.lines, (Lines{"Clock offset within the limit of 1.000 s again: PC minus instrument +0.050 s"}));
    EXPECT_EQ(run.log.severities, std::vector<recording::Severity>{recording::Severity::Info});
}

TEST(ClockOffsetWatch, SecondsOnThePcClockAreNotMeasured) {
    ClockWatchRun run;
    for (int n = 0; n < 3; ++n) run.second(n, 0.1);
    const std::size_t count = run.measured.size();
    auto stamped = run.seconds.at(3);
    stamped.pcClock = true;
    run.pc = Seconds::epoch(3) + 1.1;
    run.watch.secondCompleted(stamped);
    run.second(4, 0.1);  // the first after a PC-stamped second is not compared with it
    EXPECT_EQ(run.measured.size(), count);
}

TEST(ClockOffsetWatch, OffsetTextHasSignAndMilliseconds) {
    EXPECT_EQ(ClockOffsetWatch::offsetText(0.0), "+0.000 s");
    EXPECT_EQ(ClockOffsetWatch::offsetText(-0.0001), "+0.000 s");
    EXPECT_EQ(ClockOffsetWatch::offsetText(-2.5), "-2.500 s");
    EXPECT_EQ(ClockOffsetWatch::offsetText(12.3456), "+12.346 s");
}

TEST(DiskSpaceWatch, LogsTheDaysLeftAtStartAndWarnsOnceBelowSevenDays) {
    fakes::RecordingLog log;
    std::optional<std::uint64_t> free;
    std::vector<std::string> asked;
    // 64 Hz: 4 + 12 * 64 = 772 bytes a second, 66 700 800 bytes a day.
    const std::uint64_t day = 772ull * 86400;
    DiskSpaceWatch watch(
        log,
        [&](const std::string& directory) {
            asked.push_back(directory);
            return free;
        },
        [] { return std::string("/srv/zuva/site"); }, 772);
    free = day * 100;
    EXPECT_EQ(watch.check(), 100.0);
    EXPECT_EQ(watch.daysLeft(), 100.0);
    EXPECT_EQ(asked, (Lines{"/srv/zuva/site"}));
    free = day * 13 / 2;
    EXPECT_EQ(watch.check(), 6.5);
    free = day * 3;
    EXPECT_EQ(watch.check(), 3.0);
    EXPECT_EQ(log.lines, (Lines{"Disk space: 100.0 days of recording left in /srv/zuva/site",
                                "Warning: disk space for only 6.5 days of recording left in /srv/zuva/site"}));
    // Space freed, then short again: warned again.
    free = day * 8;
    watch.check();
    free = day * 2;
    watch.check();
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines.back(), "Warning: disk space for only 2.0 days of recording left in /srv/zuva/site");
    // Unreadable: said once, no value.
    free.reset();
    EXPECT_EQ(watch.check(), std::nullopt);
    EXPECT_EQ(watch.check(), std::nullopt);
    EXPECT_EQ(watch.daysLeft(), std::nullopt);
    EXPECT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines.back(), "Error: free disk space not readable for /srv/zuva/site");
    EXPECT_EQ(log.severityOf("Warning: disk space"), recording::Severity::Warning);
    EXPECT_EQ(log.severityOf("Disk space: "), recording::Severity::Info);
}

TEST(DiskSpaceWatch, ChecksEveryHourOfSecondsAtTheirRate) {
    fakes::RecordingLog log;
    int checks = 0;
    // 256 Hz: 4 + 12 * 256 = 3076 bytes a second.
    const std::uint64_t free = 3076ull * 86400 * 20;
    DiskSpaceWatch watch(
        log,
        [&](const std::string&) {
            ++checks;
            return std::optional<std::uint64_t>(free);
        },
        [] { return std::string(); }, 772);
    watch.check();
    EXPECT_EQ(checks, 1);
    Seconds seconds;
    for (int n = 0; n < 3599; ++n) watch.secondCompleted(seconds.at(n, 1));
    EXPECT_EQ(checks, 1);
    watch.secondCompleted(seconds.at(3599, 1));
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(watch.daysLeft(), 20.0);  // at the seconds' own rate
    EXPECT_EQ(log.lines, (Lines{"Disk space: 79.7 days of recording left in ."}));
}

}  // namespace
}  // namespace zuva::service
