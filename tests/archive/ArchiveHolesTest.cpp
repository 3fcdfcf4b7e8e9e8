// What a station's day files lack: records not there, records without values,
// spans to pass over, the longest span asked at once and whole days found complete.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveHoles.h"
#include "archive/ArchiveWriter.h"
#include "network/NetworkTempDir.h"
#include "products/IagaFormat.h"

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

// After a record was filled in, the file keeps its size: only its modification time
// tells, which the file system keeps in clock ticks. The fill is moved a tick later,
// as it is when a search does not run in the same tick as the write before it.
void filledLater(const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
}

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

// The archive is searched afresh each time: a hole filled since the last search is
// no longer found, and a day file that went away lacks whole again.
TEST(ArchiveHoles, FilledHolesAreNotFoundAgainAndAFileGoneLacksWhole) {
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
    filledLater(dir.file("abc/abc20260314vmin.min"));
    EXPECT_FALSE(holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {}));
    EXPECT_TRUE(holes.takeLosses().empty());
    std::filesystem::remove(dir.path() / "abc" / "abc20260314vmin.min");
    const auto again = holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->from, kDay);
    EXPECT_EQ(again->to, kDay + 86340);
    const auto losses = holes.takeLosses();
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].path, dir.file("abc/abc20260314vmin.min"));
    EXPECT_EQ(losses[0].interval, Interval::Minute);
    EXPECT_EQ(losses[0].dayStart, kDay);
    EXPECT_EQ(losses[0].before, (DayFileCounter::Counts{1440, 1440, 0}));
    EXPECT_FALSE(losses[0].now);
    // Told once: the file stays gone, nothing more was lost.
    EXPECT_TRUE(holes.first("abc", 'v', Interval::Minute, kDay, kDay + 86340, 31 * 86400, {}));
    EXPECT_TRUE(holes.takeLosses().empty());
}

// What happened to a day file since the last search, noticed by its inode, size and
// time alone: a file unchanged is not read again, one the collector appended to or
// filled in is read where it changed, and one that vanished or holds fewer records or
// values (cut short, or replaced by a poorer copy) is told as a loss. The collector's
// own cutting off of an append cut short loses nothing.
struct DayChange {
    const char* name;
    void (*change)(const std::string& path, ArchiveWriter& writer, ArchiveHoles& holes);
    bool lost;
    std::optional<DayFileCounter::Counts> now;  // after a loss
    DayFileCounter::Reads reads;               // by the search after the change
    std::optional<Range> hole;
};

void PrintTo(const DayChange& c, std::ostream* os) { *os << c.name; }

std::vector<ArchiveValue> seconds(std::int64_t from, std::int64_t to) {
    std::vector<ArchiveValue> values;
    for (std::int64_t t = kDay + from; t <= kDay + to; ++t) values.push_back({Interval::Second, 1, FieldValue{t, 1, 2, 3}});
    return values;
}

class ArchiveHolesChanges : public ::testing::TestWithParam<DayChange> {};

TEST_P(ArchiveHolesChanges, AreNoticedFromTheFilesIdentityAndSize) {
    const DayChange& c = GetParam();
    NetworkTempDir dir;
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, [](const std::string&) {});
    writer.put("abc", seconds(0, 99), kNow);
    writer.put("abc", seconds(120, 199), kNow);  // 100 to 119 written as missing
    ArchiveReader reader(dir.path().string());
    ArchiveHoles holes(reader);
    const auto search = [&] { return holes.first("abc", 'v', Interval::Second, kDay, kDay + 199, 86400, {}); };
    const auto first = search();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->from, kDay + 100);
    EXPECT_EQ(first->to, kDay + 119);
    const DayFileCounter::Reads start = reader.counter().reads();
    ASSERT_EQ(start.whole, 1u);

    const std::string path = dir.file("abc/abc20260314vsec.sec");
    c.change(path, writer, holes);
    const auto found = search();
    EXPECT_EQ(reader.counter().reads().whole - start.whole, c.reads.whole);
    EXPECT_EQ(reader.counter().reads().parts - start.parts, c.reads.parts);
    if (c.hole) {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->from - kDay, c.hole->first);
        EXPECT_EQ(found->to - kDay, c.hole->second);
    } else {
        EXPECT_FALSE(found) << found->from - kDay;
    }
    const auto losses = holes.takeLosses();
    if (!c.lost) {
        EXPECT_TRUE(losses.empty());
        return;
    }
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].path, path);
    EXPECT_EQ(losses[0].before, (DayFileCounter::Counts{200, 180, 1}));
    EXPECT_EQ(losses[0].now, c.now);
}

// The file with records 0 to 49 made missing, put in its place as a new file.
void poorerCopy(const std::string& path, ArchiveWriter&, ArchiveHoles&) {
    std::string text = network::testing::readText(path);
    const std::size_t header = text.find("\n", text.find("\nDATE ") + 1) + 1;
    const std::string missing = products::IagaFormat::field(std::nan(""));
    for (std::size_t i = 0; i < 50; ++i)
        for (std::size_t column = 30; column < 60; column += 10)
            text.replace(header + i * ArchiveDayFile::kRecord + column, missing.size(), missing);
    network::testing::writeText(path + ".copy", text);
    std::filesystem::rename(path + ".copy", path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveHolesChanges,
    ::testing::Values(
        DayChange{"Unchanged", [](const std::string&, ArchiveWriter&, ArchiveHoles&) {}, false, std::nullopt, {0, 0},
                  Range{100, 119}},
        DayChange{"Appended",
                  [](const std::string&, ArchiveWriter& w, ArchiveHoles&) { w.put("abc", seconds(200, 299), kNow); },
                  false, std::nullopt, {0, 1}, Range{100, 119}},
        DayChange{"FilledIn",
                  [](const std::string& path, ArchiveWriter& w, ArchiveHoles&) {
                      w.put("abc", seconds(100, 119), kNow);
                      filledLater(path);
                  },
                  false, std::nullopt, {0, 1}, std::nullopt},
        DayChange{"Deleted", [](const std::string& path, ArchiveWriter&, ArchiveHoles&) { std::filesystem::remove(path); },
                  true, std::nullopt, {0, 0}, Range{0, 199}},
        DayChange{"CutShort",
                  [](const std::string& path, ArchiveWriter&, ArchiveHoles&) {
                      std::filesystem::resize_file(path, std::filesystem::file_size(path) - 90 * ArchiveDayFile::kRecord);
                  },
                  true, DayFileCounter::Counts{110, 100, 1}, {1, 0}, Range{100, 199}},
        DayChange{"ReplacedByAPoorerCopy", poorerCopy, true, DayFileCounter::Counts{200, 130, 2}, {1, 0}, Range{0, 119}},
        DayChange{"AnAppendCutShortIsCutOff",
                  [](const std::string& path, ArchiveWriter&, ArchiveHoles& holes) {
                      const auto size = std::filesystem::file_size(path);
                      std::ofstream(path, std::ios::app) << "2026-03-14 00:03:20.000 07";
                      holes.first("abc", 'v', Interval::Second, kDay, kDay + 199, 86400, {});
                      std::filesystem::resize_file(path, size);
                  },
                  false, std::nullopt, {1, 1}, Range{100, 119}}),
    [](const ::testing::TestParamInfo<DayChange>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zuva::archive
