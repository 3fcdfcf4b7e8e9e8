#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>
#include <cmath>

#include "acquisition/FrameEncoder.h"
#include "acquisition/FrameStamp.h"
#include "tools/sim/FieldModel.h"
#include "tools/sim/Instrument.h"
#include "tools/sim/InstrumentClock.h"
#include "tools/sim/OverflowNotice.h"
#include "tools/sim/PortRegistration.h"
#include "tools/sim/PtyLine.h"
#include "tools/sim/SimOptions.h"

namespace zuva::sim {
namespace {

bool same(const acquisition::FrameDateTime& a, const acquisition::FrameDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

TEST(InstrumentClockTest, MovesAcrossMidnightMonthsLeapDaysAndTheCentury) {
    struct Case {
        acquisition::FrameDateTime start;
        long long seconds;
        acquisition::FrameDateTime expected;
    };
    const std::vector<Case> cases{
        {{2005, 1, 11, 23, 59, 59}, 1, {2005, 1, 12, 0, 0, 0}},
        {{2024, 2, 28, 23, 59, 59}, 1, {2024, 2, 29, 0, 0, 0}},
        {{2023, 2, 28, 23, 59, 59}, 1, {2023, 3, 1, 0, 0, 0}},
        {{2024, 12, 31, 23, 59, 58}, 3, {2025, 1, 1, 0, 0, 1}},
        {{2099, 12, 31, 23, 59, 59}, 1, {2000, 1, 1, 0, 0, 0}},
        {{2024, 6, 30, 10, 20, 30}, 86400 * 2 + 3600 + 61, {2024, 7, 2, 11, 21, 31}},
    };
    for (const auto& c : cases) {
        const auto got = InstrumentClock(c.start).at(c.seconds);
        EXPECT_TRUE(same(got, c.expected)) << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
                                           << got.minute << ":" << got.second;
    }
}

TEST(SimOptionsTest, ParsesValuesAndRefusesNonsense) {
    const SimOptions o = parseSimOptions({"--name", "demo", "--start", "2005-01-11 23:59:58", "--rate-multiplier",
                                          "2.5", "--bad-checksum-every", "7", "--silent", "--no-gps"});
    EXPECT_EQ(o.name, "demo");
    ASSERT_TRUE(o.start.has_value());
    EXPECT_TRUE(same(*o.start, {2005, 1, 11, 23, 59, 58}));
    EXPECT_DOUBLE_EQ(o.rateMultiplier, 2.5);
    EXPECT_EQ(o.badChecksumEvery, 7);
    EXPECT_TRUE(o.silent);
    EXPECT_FALSE(o.gpsAvailable);
    EXPECT_DOUBLE_EQ(o.unplugAt, 0.0);
    EXPECT_DOUBLE_EQ(o.unplugFor, 0.0);
    const SimOptions unplugged = parseSimOptions({"--unplug-at", "4.5", "--unplug-for", "3"});
    EXPECT_DOUBLE_EQ(unplugged.unplugAt, 4.5);
    EXPECT_DOUBLE_EQ(unplugged.unplugFor, 3.0);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--start", "2005-02-30 00:00:00"}, {"--start", "1999-01-01 00:00:00"},
          {"--start", "2005-01-11T00:00:00"}, {"--seconds", "-1"}, {"--lose-end-count", "0"}, {"--name"},
          {"--name", ""}, {"--unplug-at", "2"}, {"--unplug-for", "2"}, {"--unplug-at", "0", "--unplug-for", "1"},
          {"--unplug-at", "1", "--unplug-for", "x"}}) {
        EXPECT_THROW(parseSimOptions(bad), std::invalid_argument) << bad[0];
    }
}

TEST(InstrumentTest, StreamsOnlyWithTransmitAndDataFramesSelected) {
    SimOptions options;
    Instrument unit(options, {2024, 6, 30, 10, 20, 30});
    std::vector<FrameBytes> out;
    unit.onSlice(0, out);
    EXPECT_TRUE(out.empty()) << "streams after power-up";
    unit.onControlByte(0x86, 0, out);  // transmit, calibration off, gain 100
    unit.onSlice(257, out);
    ASSERT_EQ(out.size(), 1u);
    const auto& f = out[0];
    EXPECT_EQ(f.size(), acquisition::kDataFrameSize);
    EXPECT_EQ(f[1], 0x0A) << "gain code 2 and the GPS bit";
    EXPECT_EQ(f[7], 0x31) << "second 31";
    EXPECT_EQ(f[8], 1) << "sample index";
    EXPECT_EQ(acquisition::frameChecksum(f), f[18]);
    out.clear();
    unit.onControlByte(0x94, 300, out);  // one PositionFrame, then no DataFrames
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), acquisition::kPositionFrameSize);
    unit.onSlice(301, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(SimOptionsTest, FaultsOfANoisyLineAreOptions) {
    const SimOptions o = parseSimOptions({"--burst", "16", "--drop-frame-every", "100", "--junk-every", "250"});
    EXPECT_EQ(o.burst, 16);
    EXPECT_EQ(o.dropFrameEvery, 100);
    EXPECT_EQ(o.junkEvery, 250);
    EXPECT_EQ(parseSimOptions({}).burst, 1);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--burst", "0"}, {"--burst", "5000"},
                                                {"--drop-frame-every", "-1"}, {"--junk-every", "x"}}) {
        EXPECT_THROW(parseSimOptions(bad), std::invalid_argument) << bad[0] << " " << bad[1];
    }
}

TEST(InstrumentTest, LeftOutFramesAndStrayBytesFollowTheirCounts) {
    SimOptions options;
    options.dropFrameEvery = 5;
    options.junkEvery = 3;
    Instrument unit(options, {2024, 6, 30, 10, 20, 30});
    std::vector<FrameBytes> out;
    unit.onControlByte(0x84, 0, out);
    for (std::int64_t slice = 0; slice < 15; ++slice) unit.onSlice(slice, out);
    std::vector<int> indexes;
    std::vector<std::size_t> strays;
    for (const FrameBytes& f : out) {
        if (f.size() == acquisition::kDataFrameSize) {
            indexes.push_back(f[8]);
        } else {
            strays.push_back(f.size());
            EXPECT_EQ(f[0], 0xC1) << "a stray sync byte first";
        }
    }
    // Frames 5, 10 and 15 (counted from 1) are left out; 3, 6, 9 and 12 follow stray bytes.
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13}));
    EXPECT_EQ(strays, (std::vector<std::size_t>{2, 3, 1, 2}));
}

TEST(SimOptionsTest, AFloodOfStrayBytesAndImpossibleDatesAreOptions) {
    const SimOptions o = parseSimOptions(
        {"--junk-every", "1", "--junk-bytes", "40", "--junk-at", "5", "--junk-for", "2.5", "--bad-date-every", "1000"});
    EXPECT_EQ(o.junkBytes, 40);
    EXPECT_DOUBLE_EQ(o.junkAt, 5.0);
    EXPECT_DOUBLE_EQ(o.junkFor, 2.5);
    EXPECT_EQ(o.badDateEvery, 1000);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--junk-every", "1", "--junk-bytes", "0"},
          {"--junk-every", "1", "--junk-bytes", "5000"},
          {"--junk-bytes", "4"},
          {"--junk-at", "3"},
          {"--bad-date-every", "x"}}) {
        EXPECT_THROW(parseSimOptions(bad), std::invalid_argument) << bad[0] << " " << bad[1];
    }
    const std::string usage = simUsage();
    for (const char* option : {"--junk-bytes N", "--junk-at S --junk-for P", "--bad-date-every N"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(InstrumentTest, AFloodOfStrayBytesFollowsEveryFrameWithinItsWindow) {
    SimOptions options;
    options.junkEvery = 1;
    options.junkBytes = 40;
    options.junkAt = 1;
    options.junkFor = 1;
    Instrument unit(options, {2024, 6, 30, 10, 20, 30});
    std::vector<FrameBytes> out;
    unit.onControlByte(0x84, 0, out);
    std::size_t strayRuns = 0;
    std::size_t syncBytes = 0;
    std::size_t strayBytes = 0;
    for (std::int64_t slice = 0; slice < 3 * 256; ++slice) {
        out.clear();
        unit.onSlice(slice, out);
        const bool inWindow = slice >= 256 && slice < 512;
        ASSERT_EQ(out.size(), inWindow ? 2u : 1u) << "slice " << slice;
        EXPECT_EQ(out.back().size(), acquisition::kDataFrameSize);
        if (!inWindow) continue;
        ASSERT_EQ(out[0].size(), 40u);
        ++strayRuns;
        strayBytes += out[0].size();
        syncBytes += static_cast<std::size_t>(std::count(out[0].begin(), out[0].end(), 0xC1));
    }
    EXPECT_EQ(strayRuns, 256u);
    // About one in four is the sync byte.
    EXPECT_GT(syncBytes, strayBytes / 5);
    EXPECT_LT(syncBytes, strayBytes / 3);
}

TEST(InstrumentTest, AnImpossibleDateComesWithARightChecksumBeforeEveryNthFrame) {
    SimOptions options;
    options.badDateEvery = 3;
    Instrument unit(options, {2024, 6, 30, 10, 20, 30});
    std::vector<FrameBytes> out;
    unit.onControlByte(0x84, 0, out);
    for (std::int64_t slice = 0; slice < 12; ++slice) unit.onSlice(slice, out);
    ASSERT_EQ(out.size(), 16u);
    int impossible = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const FrameBytes& f = out[n];
        ASSERT_EQ(f.size(), acquisition::kDataFrameSize);
        unsigned sum = 0;
        for (std::size_t i = 1; i < 18; ++i) sum += f[i];
        EXPECT_EQ(static_cast<std::uint8_t>(sum), f[18]) << "frame " << n;
        const bool real = acquisition::readFrameStamp(std::span<const std::uint8_t, 6>(f.data() + 2, 6)).has_value();
        if (!real) {
            ++impossible;
            // It stands before the frame of the same slice.
            ASSERT_LT(n + 1, out.size());
            EXPECT_EQ(f[8], out[n + 1][8]);
        }
    }
    EXPECT_EQ(impossible, 4);
}

TEST(PortRegistrationTest, ANameIsRefusedWhileItsOwnerLivesAndTakenOverWhenItIsGone) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zuva-ports-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // Another pseudo-terminal path stands for one the system has given to someone else.
    const std::string slave = "/dev/null";
    {
        PortRegistration first(dir.string(), "sim0", slave);
        EXPECT_EQ(std::filesystem::read_symlink(first.linkPath()), slave);
        EXPECT_THROW(PortRegistration(dir.string(), "sim0", "/dev/zero"), std::system_error);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "sim0")) << "the link goes with its owner";
    // An owner killed: its link stays behind, live, but nobody holds the name.
    const pid_t child = fork();
    if (child == 0) {
        PortRegistration killed(dir.string(), "sim0", slave);
        _exit(0);  // no destructor: as after SIGKILL
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(std::filesystem::is_symlink(dir / "sim0"));
    {
        PortRegistration next(dir.string(), "sim0", "/dev/zero");
        EXPECT_EQ(std::filesystem::read_symlink(dir / "sim0"), "/dev/zero");
    }
    std::filesystem::remove_all(dir);
}

// What a compensated variometer gives at the README's 2.393E-5 nT/bit: residuals of
// some nT, within the +-200 nT of gain 1; gain 10 multiplies, gain 1000 saturates.
TEST(FieldModelTest, AxesDifferScaleWithGainAndStayWithinTheRange) {
    const auto bx = FieldModel::count(1000, 0, 0, false);
    const auto by = FieldModel::count(1000, 1, 0, false);
    const auto bz = FieldModel::count(1000, 2, 0, false);
    EXPECT_NE(bx, by);
    EXPECT_NE(by, bz);
    EXPECT_NEAR(bx * FieldModel::kSensitivity, 12.0, 5.0);
    EXPECT_NEAR(by * FieldModel::kSensitivity, -6.5 + 15.0, 5.0);  // the daily term starts near its top
    EXPECT_LT(std::abs(bz * FieldModel::kSensitivity), 200.0);
    EXPECT_EQ(FieldModel::count(1000, 0, 1, false), std::clamp(
        static_cast<std::int32_t>(std::llround(FieldModel::nanotesla(1000, 0, false) / FieldModel::kSensitivity * 10)),
        -8388608, 8388607));
    EXPECT_EQ(FieldModel::count(1000, 2, 3, false), 8388607) << "gain 1000 saturates";
    // The calibration pulse: 10 nT in the first half of each second.
    EXPECT_NEAR((FieldModel::count(1024, 0, 0, true) - FieldModel::count(1024, 0, 0, false)) * FieldModel::kSensitivity,
                10.0, 1e-4);
}

// The noise, from sample to sample, is a few tens of pT (standard deviation of the
// differences of neighbours over a minute, divided by sqrt 2).
TEST(FieldModelTest, NoiseIsAFewTensOfPicotesla) {
    for (int axis = 0; axis < 3; ++axis) {
        double sum = 0, sumSq = 0;
        const int n = 256 * 60;
        for (int s = 0; s < n; ++s) {
            const double d = (FieldModel::count(s + 1, axis, 0, false) - FieldModel::count(s, axis, 0, false)) *
                             FieldModel::kSensitivity;
            sum += d;
            sumSq += d * d;
        }
        const double sigma = std::sqrt(sumSq / n - (sum / n) * (sum / n)) / std::sqrt(2.0);
        EXPECT_GT(sigma, 0.010) << "axis " << axis;
        EXPECT_LT(sigma, 0.040) << "axis " << axis;
    }
}

// Means over 4200 s, a whole number of periods of the minute-scale variation, so that
// only the slow part is left: it changes by tens of nT over a day and repeats the
// next day.
TEST(FieldModelTest, DailyVariationOfTensOfNanoteslaRepeatsAfterADay) {
    const auto mean = [](std::int64_t centreSecond, int axis) {
        double sum = 0;
        for (std::int64_t s = centreSecond - 2100; s < centreSecond + 2100; ++s) {
            sum += FieldModel::count(s * 256, axis, 0, false) * FieldModel::kSensitivity;
        }
        return sum / 4200.0;
    };
    for (int axis = 0; axis < 3; ++axis) {
        double lowest = 1e9;
        double highest = -1e9;
        for (int hour = 2; hour < 26; hour += 2) {
            const double m = mean(hour * 3600, axis);
            lowest = std::min(lowest, m);
            highest = std::max(highest, m);
            EXPECT_NEAR(mean(hour * 3600 + 86400, axis), m, 0.05) << "axis " << axis << " hour " << hour;
        }
        EXPECT_GT(highest - lowest, 20.0) << "axis " << axis;
        EXPECT_LT(highest - lowest, 100.0) << "axis " << axis;
        EXPECT_LT(std::max(std::abs(lowest), std::abs(highest)), 200.0) << "axis " << axis;
    }
}

// A reader that is there but behind loses frames only past the queue's bound, and
// those are counted apart from the frames nobody was there to read.
TEST(PtyLineTest, AFullQueueDropsAndCountsTheOverflowApartFromALineWithoutReader) {
    PtyLine line(3 * acquisition::kDataFrameSize);
    const FrameBytes frame(acquisition::kDataFrameSize, 0xC1);
    EXPECT_FALSE(line.enqueue(frame)) << "no reader yet";
    EXPECT_EQ(line.dropped(), 1u);
    EXPECT_EQ(line.overflowed(), 0u);

    const int reader = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(line.enqueue(frame)) << i;
    EXPECT_FALSE(line.enqueue(frame)) << "the fourth frame is over the bound";
    EXPECT_EQ(line.overflowed(), 1u);
    EXPECT_EQ(line.dropped(), 2u);
    std::size_t sent = 0;
    line.flush([&](const FrameBytes& f) { sent += f == frame ? 1 : 0; });
    EXPECT_EQ(sent, 3u);
    EXPECT_TRUE(line.enqueue(frame)) << "room again once the pty took the queue";
    ::close(reader);
}

// One line per episode of drops, when a second has passed without a new one; the
// count covers every line the run had (a line put back starts its own count at zero,
// the caller adds the earlier lines' counts).
TEST(OverflowNoticeTest, OneLinePerEpisodeAfterAQuietSecond) {
    OverflowNotice notice(10);
    EXPECT_FALSE(notice.update(0.5, 0));
    EXPECT_FALSE(notice.update(2.0, 40)) << "an episode begins";
    EXPECT_FALSE(notice.update(2.5, 100));
    EXPECT_FALSE(notice.update(3.4, 100)) << "under a second without a drop";
    const auto first = notice.update(3.5, 100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), "100 frames dropped from 2.000 s to 2.500 s: the reader fell more than 10 s behind");
    EXPECT_FALSE(notice.update(9.0, 100)) << "said once";

    EXPECT_FALSE(notice.update(20.25, 101));
    const auto last = notice.finish();
    ASSERT_TRUE(last) << "the episode open at the end is said at the end";
    EXPECT_EQ(last->text(), "1 frame dropped from 20.250 s to 20.250 s: the reader fell more than 10 s behind");
    EXPECT_FALSE(notice.finish());
}

}  // namespace
}  // namespace zuva::sim
