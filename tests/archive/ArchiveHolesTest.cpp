// What a station's day files lack: records not there, records without values,
// spans to pass over, the longest span asked at once and whole days found complete.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveHoles.h"
#include "archive/ArchiveWriter.h"
#include "network/NetworkTempDir.h"

namespace zuva::archive {
namespace {

using network::testing::NetworkTempDir;
using products::FieldValue;
using products::Interval;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14T00:00:00
constexpr std::int64_t kNow = kDay + 3 * 86400;
using Range = std::pair<std::int64_t, std::int64_t>;  // both ends included, as offsets from kDay

struct HoleCase {
    const char* name;
    Interval interval;
    std::vector<Range> values;   // written with values
    std::vector<Range> missing;  // written as missing (99999.00)
    std::vector<Range> skipped;  // already asked for
    Range window;
    std::int64_t maxLength;
    std::optional<Range> hole;
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class ArchiveHolesCases : public ::testing::TestWithParam<HoleCase> {};

TEST_P(ArchiveHolesCases, FindsTheOldestSpanLacking) {
    const HoleCase& c = GetParam();
    NetworkTempDir dir;
    ArchiveLimits limits;
    limits.newDaysPerHour = 100;
    ArchiveWriter writer(dir.path().string(), limits, [](const std::string&) {});
    const std::int64_t step = c.interval == Interval::Second ? 1 : 60;
    const auto put = [&](const Range& r, bool present) {
        std::vector<ArchiveValue> values;
        for (std::int64_t t = kDay + r.first; t <= kDay + r.second; t += step) {
            const double v = present ? 20000.0 : std::numeric_limits<double>::quiet_NaN();
            values.push_back({c.interval, 1, FieldValue{t, v, v, v}});
        }
        writer.put("abc", values, kNow);
    };
    for (const Range& r : c.values) put(r, true);
    for (const Range& r : c.missing) put(r, false);

    ArchiveReader reader(dir.path().string());
    ArchiveHoles holes(reader);
    const auto skip = [&](std::int64_t t) -> std::optional<std::int64_t> {
        for (const Range& r : c.skipped)
            if (t >= kDay + r.first && t <= kDay + r.second) return kDay + r.second;
        return std::nullopt;
    };
    const auto found = holes.first("abc", 'v', c.interval, kDay + c.window.first, kDay + c.window.second, c.maxLength, skip);
    if (!c.hole) {
        EXPECT_FALSE(found) << found->from - kDay << " to " << found->to - kDay;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->interval, c.interval);
    EXPECT_EQ(found->from - kDay, c.hole->first);
    EXPECT_EQ(found->to - kDay, c.hole->second);
    // Files of another data type are other files: there everything lacks.
    const auto other = holes.first("abc", 'p', c.interval, kDay + c.window.first, kDay + c.window.second, c.maxLength, {});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->from - kDay, c.window.first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveHolesCases,
    ::testing::Values(
        HoleCase{"NoFileAtAll", Interval::Second, {}, {}, {}, {100, 5000}, 86400, Range{100, 5000}},
        HoleCase{"NoFileLongerThanOneRequest", Interval::Second, {}, {}, {}, {100, 200000}, 86400, Range{100, 86499}},
        HoleCase{"MissingValuesInTheFile", Interval::Second, {{0, 99}, {200, 299}}, {}, {}, {0, 299}, 86400,
                 Range{100, 199}},
        HoleCase{"WrittenAsMissingAndThenNothing", Interval::Second, {{0, 99}}, {{100, 149}}, {}, {0, 299}, 86400,
                 Range{100, 299}},
        HoleCase{"TheFileEndsEarly", Interval::Second, {{0, 99}}, {}, {}, {0, 150}, 86400, Range{100, 150}},
        HoleCase{"TwoHolesInOneRequest", Interval::Second, {{0, 99}, {120, 199}, {230, 400}}, {}, {}, {0, 400}, 86400,
                 Range{100, 229}},
        HoleCase{"TwoHolesLongerThanOneRequest", Interval::Second, {{0, 99}, {120, 199}, {230, 400}}, {}, {}, {0, 400},
                 110, Range{100, 209}},
        HoleCase{"AnAskedSpanIsPassedOver", Interval::Second, {{0, 99}}, {}, {{100, 149}}, {0, 199}, 86400,
                 Range{150, 199}},
        HoleCase{"AnAskedSpanEndsTheRequest", Interval::Second, {{0, 99}}, {}, {{150, 160}}, {0, 199}, 86400,
                 Range{100, 149}},
        HoleCase{"EverythingThere", Interval::Second, {{0, 400}}, {}, {}, {10, 390}, 86400, std::nullopt},
        HoleCase{"EverythingLackingWasAsked", Interval::Second, {{0, 99}}, {}, {{100, 400}}, {0, 400}, 86400,
                 std::nullopt},
        HoleCase{"Minutes", Interval::Minute, {{0, 3540}, {7200, 7800}}, {}, {}, {0, 7800}, 31 * 86400,
                 Range{3600, 7140}},
        HoleCase{"NextDayAfterACompleteDay", Interval::Minute, {{0, 86340}, {86400, 90000}}, {}, {}, {0, 2 * 86400 - 60},
                 31 * 86400, Range{90060, 2 * 86400 - 60}},
        HoleCase{"ACompleteDayEndsTheRequest", Interval::Minute, {{0, 3000}, {86400, 2 * 86400 - 60}}, {}, {},
                 {0, 3 * 86400 - 60}, 31 * 86400, Range{3060, 86340}}),
    [](const ::testing::TestParamInfo<HoleCase>& p) { return std::string(p.param.name); });

// A day found complete is not read again, and the archive is searched afresh each
// time: a hole filled since the last search is no longer found.
TEST(ArchiveHoles, FilledHolesAreNotFoundAgain) {
    NetworkTempDir dir;
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, [](const std::string&) {});
    std::vector<ArchiveValue> values;
    for (std::int64_t t = kDay; t < kDay + 86400; t += 60)
        if (t != kDay + 600) values.push_back({Interval::Minute, 1, FieldValue{t, 1.0, 2.0, 3.0}});
    writer.put("abc", values, kNow);
    ArchiveReader reader(dir.path().string());
    ArchiveHoles holes(reader);
    const auto first = holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->from, kDay + 600);
    EXPECT_EQ(first->to, kDay + 600);
    writer.put("abc", {{Interval::Minute, 1, FieldValue{kDay + 600, 1.0, 2.0, 3.0}}}, kNow);
    EXPECT_FALSE(holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {}));
    // Complete now: not read again even when the file goes away.
    std::filesystem::remove(dir.path() / "abc" / "abc20260314vmin.min");
    EXPECT_FALSE(holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {}));
}

}  // namespace
}  // namespace zuva::archive
