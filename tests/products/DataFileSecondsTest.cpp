#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "products/DataFileSeconds.h"
#include "recording/RecordBlock.h"

namespace zuva::products {
namespace {

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

// A block of records at 2 Hz with the given times of day; sample k of record i holds
// 10 * i + k in Bx, its negative in By and 1000 + that in Bz.
struct Block {
    std::vector<std::int32_t> seconds;
    std::vector<std::uint8_t> status;
    std::vector<double> times, x, y, z;
    recording::RecordBlock block;

    explicit Block(std::vector<std::int32_t> s) : seconds(std::move(s)), status(seconds.size(), 0) {
        for (std::size_t i = 0; i < seconds.size(); ++i)
            for (int k = 0; k < 2; ++k) {
                const double v = 10.0 * static_cast<double>(i) + k;
                times.push_back(seconds[i] + k / 2.0);
                x.push_back(v);
                y.push_back(-v);
                z.push_back(1000.0 + v);
            }
        block.recordCount = seconds.size();
        block.samplesPerRecord = 2;
        block.recordSecond = seconds;
        block.recordStatus = status;
        block.timeOfDay = times;
        block.bx = x;
        block.by = y;
        block.bz = z;
    }
};

struct Handed {
    std::int64_t time;
    std::size_t count;
    std::vector<double> x, y, z;
};

TEST(DataFileSeconds, HandsOnRunsOfSecondsInTimeOrderAcrossMidnightAndBreaksThemAtGaps) {
    std::vector<Handed> runs;
    DataFileSeconds feed(kDay, 86397,
                         DataFileSeconds::RunSink([&](std::int64_t t, int rate, std::size_t count,
                                                      std::span<const double> x, std::span<const double> y,
                                                      std::span<const double> z) {
                             ASSERT_EQ(rate, 2);
                             runs.push_back({t, count, {x.begin(), x.end()}, {y.begin(), y.end()}, {z.begin(), z.end()}});
                         }));
    // 23:59:58 and :59 run on past midnight to 00:00:01; 00:00:03 after a gap, then
    // the same second again (left to the filter to refuse).
    Block first({86398, 86399, 0, 1, 3, 3});
    ASSERT_TRUE(feed.consumeBlock(first.block));
    Block second({4, 5});
    ASSERT_TRUE(feed.consumeBlock(second.block));
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].time, kDay + 86398);
    EXPECT_EQ(runs[0].count, 4u);
    EXPECT_EQ(runs[0].x, (std::vector<double>{0, 1, 10, 11, 20, 21, 30, 31}));
    EXPECT_EQ(runs[0].y, (std::vector<double>{-0.0, -1, -10, -11, -20, -21, -30, -31}));
    EXPECT_EQ(runs[0].z, (std::vector<double>{1000, 1001, 1010, 1011, 1020, 1021, 1030, 1031}));
    EXPECT_EQ(runs[1].time, kDay + 86400 + 3);
    EXPECT_EQ(runs[1].count, 1u);
    EXPECT_EQ(runs[1].x, (std::vector<double>{40, 41}));
    EXPECT_EQ(runs[2].time, kDay + 86400 + 3);
    EXPECT_EQ(runs[2].count, 1u);
    EXPECT_EQ(runs[2].x, (std::vector<double>{50, 51}));
    // A block of its own begins a run of its own.
    EXPECT_EQ(runs[3].time, kDay + 86400 + 4);
    EXPECT_EQ(runs[3].count, 2u);
    EXPECT_EQ(runs[3].x, (std::vector<double>{0, 1, 10, 11}));
}

TEST(DataFileSeconds, HandsOnSecondByItselfWithTheSameTimes) {
    std::vector<std::int64_t> times;
    DataFileSeconds feed(kDay, 86397,
                         DataFileSeconds::Sink([&](std::int64_t t, int, std::span<const double> x,
                                                   std::span<const double>, std::span<const double>) {
                             EXPECT_EQ(x.size(), 2u);
                             times.push_back(t);
                         }));
    Block block({86398, 86399, 0, 1, 3});
    ASSERT_TRUE(feed.consumeBlock(block.block));
    EXPECT_EQ(times, (std::vector<std::int64_t>{kDay + 86398, kDay + 86399, kDay + 86400, kDay + 86401,
                                                kDay + 86403}));
}

TEST(DataFileSeconds, AStopAskedForEndsTheReadingBeforeTheBlock) {
    std::size_t handed = 0;
    DataFileSeconds feed(
        kDay, 0,
        DataFileSeconds::RunSink([&](std::int64_t, int, std::size_t count, std::span<const double>,
                                     std::span<const double>, std::span<const double>) { handed += count; }),
        [] { return true; });
    Block block({0, 1});
    EXPECT_FALSE(feed.consumeBlock(block.block));
    EXPECT_EQ(handed, 0u);
}

}  // namespace
}  // namespace zuva::products
