// The live filters begun from the data files at a restart: together, the values of
// the run before and of the run after equal the conversion of the same files, each
// value handed out once.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "FilterSignals.h"
#include "ProductsTestDir.h"
#include "ZuvTestFiles.h"
#include "fakes/RecordingLog.h"
#include "products/DataFileSeconds.h"
#include "products/FilterChain.h"
#include "products/FilterPriming.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {
namespace {

using testing::CollectingListener;
using testing::ProductsTestDir;
using testing::writeZuv;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC
constexpr std::int64_t kTen = kDay + 36000;

double field(double t) { return 100.0 * std::sin(2 * std::numbers::pi * (t - kDay) / 170.0) + 0.2 * (t - kDay); }

// Every second of a data file into the chain, as the recorder took it live.
void feed(const std::string& path, FilterChain& chain) {
    fakes::RecordingLog log;
    const auto scan = recording::DataFileHeaderReader(log).ReadDataFileHeader(path);
    const auto first = DataFileSeconds::firstRecordSecond(path, scan.HeaderLength);
    ASSERT_TRUE(first.has_value());
    DataFileSeconds seconds(kDay, *first,
                            [&](std::int64_t t, int rate, std::span<const double> x, std::span<const double> y,
                                std::span<const double> z) { chain.addSecond(t, rate, x, y, z); });
    recording::DataRecordReader(log).read(path, scan, seconds);
}

struct Restart {
    const char* name;
    int rate;
    int firstRunSeconds;  // 10:00:00 on
    int pause;            // seconds between the runs
    int secondRunSeconds;
};

class FilterPrimingTest : public ::testing::TestWithParam<Restart> {};

TEST_P(FilterPrimingTest, BothRunsTogetherEqualTheConversionOnce) {
    const Restart& c = GetParam();
    ProductsTestDir dir;
    const std::int64_t secondStart = kTen + c.firstRunSeconds + c.pause;
    const auto name = [&](std::int64_t t) {
        const recording::UtcDateTime d = recording::UtcCalendar::fromEpoch(t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.zuv", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        return dir.file(text);
    };
    // The run before wrote its data file; a file timed by the PC clock lies beside it.
    writeZuv(name(kTen), kTen, c.rate, c.firstRunSeconds, field);
    writeZuv(dir.file("20260314100500_.zuv"), kTen + 300, c.rate, 30, [](double) { return 1e6; });

    // The run before, live: what it handed out before it ended.
    CollectingListener before;
    {
        FilterChain chain;
        chain.addListener(before, "before");
        feed(name(kTen), chain);
    }
    // The run after: the filters begun from the files, then its own seconds.
    writeZuv(name(secondStart), secondStart, c.rate, c.secondRunSeconds, field);
    CollectingListener after;
    fakes::RecordingLog log;
    {
        FilterChain chain;
        chain.addListener(after, "after");
        const auto primed = FilterPriming::prime(dir.path(), secondStart, chain, log);
        ASSERT_TRUE(primed.has_value());
        EXPECT_EQ(primed->to, kTen + c.firstRunSeconds - 1);
        feed(name(secondStart), chain);
        chain.finish();
    }
    // The conversion of both files.
    CollectingListener converted;
    {
        FilterChain chain;
        chain.addListener(converted, "conversion");
        feed(name(kTen), chain);
        feed(name(secondStart), chain);
        chain.finish();
    }
    for (const Interval interval : {Interval::Second, Interval::Minute}) {
        SCOPED_TRACE(interval == Interval::Second ? "seconds" : "minutes");
        const auto& a = interval == Interval::Second ? before.seconds : before.minutes;
        const auto& b = interval == Interval::Second ? after.seconds : after.minutes;
        const auto& all = interval == Interval::Second ? converted.seconds : converted.minutes;
        ASSERT_FALSE(b.empty());
        // Once each: the run after begins right where the run before stopped (a short
        // run before may have finished no minute).
        if (!a.empty()) {
            EXPECT_EQ(b.front().time, a.back().time + (interval == Interval::Second ? 1 : 60));
        }
        std::vector<FieldValue> joined(a);
        joined.insert(joined.end(), b.begin(), b.end());
        ASSERT_EQ(joined.size(), all.size());
        std::size_t computed = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(joined[i].time, all[i].time) << i;
            if (std::isnan(all[i].x)) {
                EXPECT_TRUE(std::isnan(joined[i].x)) << all[i].time - kTen;
                continue;
            }
            ++computed;
            EXPECT_EQ(joined[i].x, all[i].x) << all[i].time - kTen;
            EXPECT_EQ(joined[i].z, all[i].z) << all[i].time - kTen;
        }
        EXPECT_GT(computed, 0u);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("IAGA-2002: the filters begin with ", 0), 0u) << log.lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, FilterPrimingTest,
    ::testing::Values(Restart{"KilledAfterFourMinutesBackInThreeSeconds", 4, 240, 3, 200},
                      Restart{"StoppedAtTheMinuteBackAtOnce", 1, 300, 0, 150},
                      Restart{"AnHourAndAHalfAway", 16, 200, 5400, 120},
                      Restart{"ShortFirstRun", 2, 20, 10, 200}),
    [](const ::testing::TestParamInfo<Restart>& p) { return std::string(p.param.name); });

TEST(FilterPriming, WithoutDataFilesBeforeTheFirstSecondTheChainIsLeftAsItIs) {
    ProductsTestDir dir;
    writeZuv(dir.file("20260314110000.zuv"), kTen + 3600, 4, 30, field);  // after the first second
    writeZuv(dir.file("20260310100000.zuv"), kTen - 4 * 86400, 4, 30, field);  // too long before
    FilterChain chain;
    CollectingListener values;
    chain.addListener(values, "values");
    fakes::RecordingLog log;
    EXPECT_FALSE(FilterPriming::prime(dir.path(), kTen, chain, log).has_value());
    EXPECT_FALSE(FilterPriming::prime(dir.file("missing"), kTen, chain, log).has_value());
    EXPECT_FALSE(FilterPriming::prime("", kTen, chain, log).has_value());
    EXPECT_TRUE(values.seconds.empty());
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace zuva::products
