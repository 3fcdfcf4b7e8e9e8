#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "archive/ArchiveDayFile.h"
#include "archive/ArchiveWriter.h"
#include "archive/QuarantineFile.h"
#include "archive/WaitingValues.h"
#include "network/NetworkTempDir.h"
#include "products/IagaChecker.h"
#include "products/IagaFileReader.h"

namespace zuva::archive {
namespace {

using products::FieldValue;
using products::Interval;
using network::testing::NetworkTempDir;
using network::testing::readText;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1773491400;          // 2026-03-14T12:30:00, the collector's clock
constexpr std::int64_t kToday = 1773446400;        // 2026-03-14T00:00:00

std::vector<ArchiveValue> run(std::int64_t start, int count, Interval interval = Interval::Second, int level = 1) {
    std::vector<ArchiveValue> values;
    const std::int64_t step = interval == Interval::Second ? 1 : 60;
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = start + i * step;
        values.push_back({interval, level, FieldValue{t, 20000.0 + static_cast<double>(t % 1000) / 100.0, -5.5, 40000.25}});
    }
    return values;
}

std::uintmax_t folderBytes(const std::filesystem::path& dir) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

struct ArchiveWriterTest : ::testing::Test {
    NetworkTempDir dir;
    std::vector<std::string> log;
    ArchiveWriter::Log logger = [this](const std::string& l) { log.push_back(l); };
    std::string file(const std::string& name) const { return dir.file("abc/" + name); }
};

// Values the collector asked for make their day files at once and leave the hour's
// allowance to the others; nothing else passes the limit.
TEST_F(ArchiveWriterTest, ValuesAskedForMakeTheirDayFilesBeyondTheLimit) {
    ArchiveLimits limits;
    limits.newDaysPerHour = 1;
    ArchiveWriter writer(dir.path().string(), limits, logger);
    std::vector<std::tuple<std::string, Interval, std::int64_t>> asked;
    // Asked: the one-second values of the 9th to the 11th of station abc.
    writer.setRequested([&](const std::string& code, Interval interval, std::int64_t time) {
        asked.emplace_back(code, interval, time);
        return code == "abc" && interval == Interval::Second && time >= kToday - 5 * kDay &&
               time < kToday - 2 * kDay;
    });
    std::vector<ArchiveValue> values;
    for (int d = 5; d >= 1; --d) {
        const auto day = run(kToday - d * kDay + 100, 10);
        values.insert(values.end(), day.begin(), day.end());
    }
    const auto minutes = run(kToday - 5 * kDay, 3, Interval::Minute);
    values.insert(values.end(), minutes.begin(), minutes.end());
    const auto outcome = writer.put("abc", values, kNow);
    // Three asked days, then one more of the hour's allowance (the 12th); the 13th and
    // the minutes wait.
    EXPECT_EQ(outcome.written, 40u);
    EXPECT_EQ(outcome.waiting, 13u);
    for (const char* made : {"abc20260309vsec.sec", "abc20260310vsec.sec", "abc20260311vsec.sec", "abc20260312vsec.sec"})
        EXPECT_TRUE(std::filesystem::exists(file(made))) << made;
    EXPECT_FALSE(std::filesystem::exists(file("abc20260313vsec.sec")));
    EXPECT_FALSE(std::filesystem::exists(file("abc20260309vmin.min")));
    // Asked once per day file to be made, with the value's station, interval and time.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::make_tuple(std::string("abc"), Interval::Second, kToday - 5 * kDay + 100));
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const auto& a) { return std::get<2>(a) == kToday - 5 * kDay + 101; }),
              0);
    // Another station is not let through by the first one's request.
    EXPECT_EQ(writer.put("xyz", run(kToday - 5 * kDay, 1), kNow).written, 1u);
    EXPECT_EQ(writer.put("xyz", run(kToday - 4 * kDay, 1), kNow).waiting, 1u);
}

TEST_F(ArchiveWriterTest, NewDayFilesPerHourAreBoundedAndTheOtherDaysWaitCompactly) {
    ArchiveLimits limits;
    limits.newDaysPerHour = 2;
    ArchiveWriter writer(dir.path().string(), limits, logger);
    // Five days of the last week, ten seconds each.
    std::vector<ArchiveValue> values;
    for (int d = 5; d >= 1; --d) {
        const auto day = run(kToday - d * kDay + 100, 10);
        values.insert(values.end(), day.begin(), day.end());
    }
    const auto outcome = writer.put("abc", values, kNow);
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_EQ(outcome.written, 20u);
    EXPECT_EQ(outcome.waiting, 30u);
    EXPECT_TRUE(std::filesystem::exists(file("abc20260309vsec.sec")));
    EXPECT_TRUE(std::filesystem::exists(file("abc20260310vsec.sec")));
    EXPECT_FALSE(std::filesystem::exists(file("abc20260311vsec.sec")));
    EXPECT_EQ(std::filesystem::file_size(file("waiting.dat")), 30u * WaitingValues::kRecordBytes);

    // Values of a day whose file exists go straight in, however many days were made.
    EXPECT_EQ(writer.put("abc", run(kToday - 5 * kDay + 110, 5), kNow).written, 5u);

    // Within the hour nothing more is made; the report names what waits.
    writer.tick(kNow + 600);
    EXPECT_FALSE(std::filesystem::exists(file("abc20260311vsec.sec")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Station abc: 30 values wait in " + dir.path().string() + "/abc/waiting.dat" +
                          " for their day files (at most 2 new day files an hour)");
    // An hour later two more days, then the last one; the waiting file goes.
    writer.tick(kNow + 3600 + 60);
    EXPECT_TRUE(std::filesystem::exists(file("abc20260312vsec.sec")));
    EXPECT_FALSE(std::filesystem::exists(file("abc20260313vsec.sec")));
    EXPECT_EQ(std::filesystem::file_size(file("waiting.dat")), 10u * WaitingValues::kRecordBytes);
    writer.tick(kNow + 7200 + 120);
    EXPECT_FALSE(std::filesystem::exists(file("waiting.dat")));

    // Every day file is what an archive without the limit makes.
    NetworkTempDir plain;
    ArchiveWriter reference(plain.path().string(), ArchiveLimits{1000, 1000, 400, 1 << 20}, [](const std::string&) {});
    values = run(kToday - 5 * kDay + 100, 15);
    for (int d = 4; d >= 1; --d) {
        const auto day = run(kToday - d * kDay + 100, 10);
        values.insert(values.end(), day.begin(), day.end());
    }
    reference.put("abc", values, kNow);
    for (const char* name : {"abc20260309vsec.sec", "abc20260310vsec.sec", "abc20260311vsec.sec",
                             "abc20260312vsec.sec", "abc20260313vsec.sec"}) {
        EXPECT_EQ(readText(file(name)), readText(plain.file(std::string("abc/") + name))) << name;
        EXPECT_TRUE(products::IagaChecker::checkFile(file(name)).empty()) << name;
    }
}

TEST_F(ArchiveWriterTest, AFloodOverManyDaysCostsDiskInProportionToItsValues) {
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, logger);
    // One value at 23:59:59 of each of the 400 days the window takes.
    std::vector<ArchiveValue> values;
    for (int d = 0; d < 400; ++d) {
        const auto v = run(kToday - d * kDay + 86399, 1);
        values.push_back(v[0]);
    }
    const auto outcome = writer.put("abc", values, kNow);
    EXPECT_EQ(outcome.written, 4u);
    EXPECT_EQ(outcome.waiting, 396u);
    // Four full day files and 32 bytes at most for each other value.
    const std::uintmax_t dayFile = std::filesystem::file_size(file("abc20260314vsec.sec"));
    EXPECT_LE(folderBytes(dir.path()), 4 * dayFile + 396 * 32);
}

TEST_F(ArchiveWriterTest, ValuesOutsideTheWindowGoToTheBoundedQuarantine) {
    ArchiveLimits limits;
    limits.quarantineBytes = 160;  // three lines
    ArchiveWriter writer(dir.path().string(), limits, logger);
    std::vector<ArchiveValue> values = run(kToday - 401 * kDay + 3600, 2);  // before the window
    auto later = run(kToday + 2 * kDay, 1, Interval::Minute, 2);           // two days ahead
    later[0].value.y = std::nan("");
    values.push_back(later[0]);
    const auto far = run(kToday + 3650 * kDay, 1);                          // ten years ahead
    values.push_back(far[0]);
    const auto inside = run(kToday - 400 * kDay, 1);                        // the window's first day
    values.push_back(inside[0]);
    const auto outcome = writer.put("abc", values, kNow);
    EXPECT_EQ(outcome.quarantined, 3u);
    EXPECT_EQ(outcome.lost, 1u);
    EXPECT_EQ(outcome.written, 1u);
    EXPECT_EQ(readText(file("quarantine.txt")),
              "2025-02-06T01:00:00 pt1s 1 20006.00 -5.50 40000.25\n"
              "2025-02-06T01:00:01 pt1s 1 20006.01 -5.50 40000.25\n"
              "2026-03-16T00:00:00 pt1m 2 20002.00 99999.00 40000.25\n");
    EXPECT_TRUE(std::filesystem::exists(file("abc20250207vsec.sec")));
    EXPECT_FALSE(std::filesystem::exists(file("abc20250206vsec.sec")));
    writer.tick(kNow);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Station abc: 3 values dated outside 2025-02-07 to 2026-03-15 kept in " + dir.path().string() +
                       "/abc/quarantine.txt (156 bytes of 160 bytes); 1 more refused because it is full"}));
    // The fill is told once an hour, and only when something came.
    writer.tick(kNow + 1800);
    writer.tick(kNow + 3600);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ArchiveWriterTest, YearsIagaCannotHoldAreRefusedWithoutAFile) {
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, logger);
    // 9999-12-31T23:59:59 and the second after it.
    const std::int64_t last = 253402300799;
    const auto outcome = writer.put("abc", run(last, 2), kNow);
    EXPECT_EQ(outcome.refused, "values dated outside the years 0000 to 9999, which IAGA-2002 files cannot hold");
    EXPECT_TRUE(ArchiveWriter::inIagaYears(last));
    EXPECT_FALSE(ArchiveWriter::inIagaYears(last + 1));
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc")));
}

TEST_F(ArchiveWriterTest, StationCodesAreBoundedCountingTheFoldersAlreadyThere) {
    std::filesystem::create_directories(dir.file("old"));
    ArchiveLimits limits;
    limits.maxStations = 2;
    ArchiveWriter writer(dir.path().string(), limits, logger);
    EXPECT_TRUE(writer.put("abc", run(kToday, 1), kNow).refused.empty());
    EXPECT_EQ(writer.put("xyz", run(kToday, 1), kNow).refused,
              "the archive holds 2 stations already, the most MaxStations allows");
    EXPECT_TRUE(writer.put("old", run(kToday, 1), kNow).refused.empty());
    EXPECT_EQ(writer.put("..", run(kToday, 1), kNow).refused, "\"..\" is no station code");
    EXPECT_FALSE(std::filesystem::exists(dir.file("xyz")));
}

TEST_F(ArchiveWriterTest, SymbolicLinksBelowTheRootAreNotFollowed) {
    NetworkTempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("abc"));
    std::filesystem::create_directories(dir.file("xyz"));
    const std::string target = elsewhere.file("target.sec");
    network::testing::writeText(target, "keep");
    std::filesystem::create_symlink(target, dir.file("xyz/xyz20260314vsec.sec"));
    std::filesystem::create_symlink(target, dir.file("xyz/quarantine.txt"));
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, logger);
    try {
        writer.put("abc", run(kToday, 1), kNow);
        ADD_FAILURE() << "a linked station folder was used";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open the station folder " + dir.path().string() +
                                             "/abc: it is a symbolic link, which the archive does not follow");
    }
    try {
        writer.put("xyz", run(kToday, 1), kNow);
        ADD_FAILURE() << "a linked day file was used";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + dir.path().string() +
                                             "/xyz/xyz20260314vsec.sec: it is a symbolic link, which the archive does not follow");
    }
    EXPECT_THROW(writer.put("xyz", run(kToday - 500 * kDay, 1), kNow), std::runtime_error);
    EXPECT_EQ(readText(target), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()) == false);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
}

TEST_F(ArchiveWriterTest, TheRootGivenAsALinkIsResolvedOnce) {
    NetworkTempDir real;
    const std::string link = dir.file("archive-link");
    std::filesystem::create_directory_symlink(real.path(), link);
    ArchiveWriter writer(link, ArchiveLimits{}, logger);
    EXPECT_EQ(writer.rootPath(), std::filesystem::canonical(real.path()).string());
    EXPECT_EQ(writer.put("abc", run(kToday, 1), kNow).written, 1u);
    EXPECT_TRUE(std::filesystem::exists(real.file("abc/abc20260314vsec.sec")));
    EXPECT_THROW(ArchiveWriter(dir.file("missing"), ArchiveLimits{}, logger), std::runtime_error);
}

// A day file deleted, replaced or cut short while the writer holds it open is opened
// again: later values land in the file at its name, at their places, after records
// written as missing, never in a deleted file or after a gap of zero bytes.
struct LostOpenFile {
    const char* name;
    void (*change)(const std::string& path, std::size_t headerBytes);
    std::size_t records;  // records in the file after the next values
    std::size_t present;  // of them with values
};

void PrintTo(const LostOpenFile& c, std::ostream* os) { *os << c.name; }

class ArchiveWriterLostFile : public ArchiveWriterTest, public ::testing::WithParamInterface<LostOpenFile> {};

TEST_P(ArchiveWriterLostFile, LaterValuesGoIntoTheFileAtItsName) {
    ArchiveWriter writer(dir.path().string(), ArchiveLimits{}, logger);
    writer.put("abc", run(kToday, 100), kNow);
    const std::string path = file("abc20260314vsec.sec");
    const auto before = ArchiveDayFile::load(path, kToday, Interval::Second);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->records(), 100u);
    GetParam().change(path, before->headerText().size());
    EXPECT_EQ(writer.put("abc", run(kToday + 100, 10), kNow).written, 10u);
    const std::string text = readText(path);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    const auto after = ArchiveDayFile::load(path, kToday, Interval::Second);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bytes(), text.size());  // every byte a whole record
    EXPECT_EQ(after->records(), GetParam().records);
    EXPECT_EQ(after->present(), GetParam().present);
    EXPECT_FALSE(ArchiveDayFile::isMissing(after->record(109)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveWriterLostFile,
    ::testing::Values(
        LostOpenFile{"Deleted", [](const std::string& path, std::size_t) { std::filesystem::remove(path); }, 110, 10},
        LostOpenFile{"ReplacedByAnEmptyFile",
                     [](const std::string& path, std::size_t) {
                         std::filesystem::remove(path);
                         network::testing::writeText(path, "");
                     },
                     110, 10},
        LostOpenFile{"CutShortInARecord",
                     [](const std::string& path, std::size_t header) {
                         std::filesystem::resize_file(path, header + 50 * ArchiveDayFile::kRecord + 20);
                     },
                     110, 60},
        LostOpenFile{"Unchanged", [](const std::string&, std::size_t) {}, 110, 110}),
    [](const ::testing::TestParamInfo<LostOpenFile>& p) { return std::string(p.param.name); });

TEST(WaitingValuesTest, RecordsKeepTheValuesToTheHundredth) {
    const std::vector<ArchiveValue> values{
        {Interval::Second, 1, FieldValue{kNow, 20000.01, -5.5, 99999.99}},
        {Interval::Minute, 4, FieldValue{-62167219200, std::nan(""), -123456.78, 0.0}},
        {Interval::Second, 2, FieldValue{kNow, 1e12, -0.01, std::nan("")}},
    };
    for (const auto& v : values) {
        const std::string bytes = WaitingValues::encode(v);
        ASSERT_EQ(bytes.size(), WaitingValues::kRecordBytes);
        const ArchiveValue back = WaitingValues::decode(bytes.data());
        EXPECT_EQ(back.value.time, v.value.time);
        EXPECT_EQ(back.interval, v.interval);
        EXPECT_EQ(back.level, v.level);
        // The quarantine's text is the archive's two-decimal form of both.
        EXPECT_EQ(QuarantineFile::line(back), QuarantineFile::line(v));
    }
    EXPECT_EQ(QuarantineFile::line(values[2]), "2026-03-14T12:30:00 pt1s 2 99999.00 -0.01 99999.00\n");
}

}  // namespace
}  // namespace zuva::archive
