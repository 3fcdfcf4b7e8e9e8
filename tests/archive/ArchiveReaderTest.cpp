#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "archive/ArchiveReader.h"
#include "products/IagaFormat.h"
#include "web/WebTestArchive.h"

namespace zuva::archive {
namespace {

using products::Interval;
using web::testing::kDay;
using web::testing::WebTestArchive;

TEST(ArchiveLayoutTest, OnlyThreeLettersEverBecomeAPath) {
    const ArchiveLayout layout("/srv/archive");
    EXPECT_EQ(layout.stationFolder("ABC"), "/srv/archive/abc");
    EXPECT_EQ(layout.dayFile("AbC", kDay + 5, 'v', Interval::Second), "/srv/archive/abc/abc20260314vsec.sec");
    for (const char* hostile : {"", "..", "../", "ab", "abcd", "a/c", "a.c", "../etc", "ab\n", "%2e%2e", "ab\xc3\xa4"}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(layout.stationFolder(hostile), "");
        EXPECT_EQ(layout.dayFile(hostile, kDay, 'v', Interval::Minute), "");
    }
    EXPECT_EQ(ArchiveLayout::typeLetter("quasi-definitive"), 'q');
    EXPECT_EQ(ArchiveLayout::typeLetter("adjusted"), std::nullopt);
}

TEST(ArchiveReaderTest, ListsStationFoldersAndNothingElse) {
    WebTestArchive a;
    a.write("ABC", Interval::Minute, kDay, kDay + 600);
    a.write("XYZ", Interval::Minute, kDay, kDay + 600);
    ::mkdir((a.root() + "/abcd").c_str(), 0755);
    ::mkdir((a.root() + "/QQQ").c_str(), 0755);  // not a folder the collector makes
    std::ofstream(a.root() + "/def") << "a file, not a folder";
    ArchiveReader reader(a.root());
    EXPECT_EQ(reader.stations(), (std::vector<std::string>{"ABC", "XYZ"}));
    EXPECT_TRUE(reader.hasStation("abc"));
    EXPECT_FALSE(reader.hasStation("def"));
    const auto header = reader.header("ABC");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->stationName, "Alpha Base");
    EXPECT_EQ(header->longitude, "348.250");
}

TEST(ArchiveReaderTest, SliceAcrossMidnightReadsBothDayFilesAsTheyAre) {
    WebTestArchive a;
    a.write("ABC", Interval::Second, kDay - 60, kDay + 60, [](std::int64_t t) { return t == kDay + 10; });
    ArchiveReader reader(a.root());
    const ArchiveSlice slice = reader.slice("ABC", Interval::Second, 'v', kDay - 30, 100);
    const std::string before = web::testing::readText(a.path("ABC", kDay - 86400, Interval::Second));
    const std::string after = web::testing::readText(a.path("ABC", kDay, Interval::Second));
    std::string records;
    slice.appendRecords(records);
    // 30 records of the first day, 60 of the second, then 10 times without a record yet.
    std::string expected = web::testing::recordsOf(before, 86400 - 30, 30) + web::testing::recordsOf(after, 0, 60);
    for (std::int64_t t = kDay + 60; t < kDay + 70; ++t)
        expected += products::IagaFormat::dataRecord({t, std::nan(""), std::nan(""), std::nan("")});
    EXPECT_EQ(records, expected);
    EXPECT_EQ(slice.record(40).substr(0, 19), "2026-03-14 00:00:10");
    EXPECT_NE(slice.record(40).find("99999.00"), std::string::npos);  // the gap the writer left
    EXPECT_TRUE(slice.record(95).empty());

    const auto today = reader.day("ABC", Interval::Second, 'v', kDay + 5);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->records(), 60u);
    EXPECT_EQ(today->present(), 59u);
    EXPECT_EQ(today->gaps(), 1u);
}

TEST(ArchiveReaderTest, ChangedFileIsReadAgainUnchangedOneComesFromTheCache) {
    WebTestArchive a;
    a.write("ABC", Interval::Second, kDay, kDay + 10);
    ArchiveReader reader(a.root());
    EXPECT_EQ(reader.day("ABC", Interval::Second, 'v', kDay)->records(), 10u);
    EXPECT_EQ(reader.day("ABC", Interval::Second, 'v', kDay)->records(), 10u);
    EXPECT_EQ(reader.cache().counts().reads, 1u);
    EXPECT_EQ(reader.cache().counts().hits, 1u);
    a.write("ABC", Interval::Second, kDay + 10, kDay + 25);
    EXPECT_EQ(reader.day("ABC", Interval::Second, 'v', kDay)->records(), 25u);
    EXPECT_EQ(reader.cache().counts().reads, 2u);
}

TEST(ArchiveReaderTest, CacheStaysWithinItsBytes) {
    WebTestArchive a;
    a.write("ABC", Interval::Minute, kDay - 3 * 86400, kDay + 86400);
    const std::size_t oneDay = web::testing::readText(a.path("ABC", kDay, Interval::Minute)).size();
    ArchiveReader reader(a.root(), 2 * oneDay + 10);
    for (int d = -3; d <= 0; ++d) ASSERT_TRUE(reader.day("ABC", Interval::Minute, 'v', kDay + d * 86400));
    EXPECT_LE(reader.cache().bytes(), 2 * oneDay + 10);
    EXPECT_GT(reader.cache().bytes(), 0u);
}

TEST(ArchiveDayFileTest, RecordsEndWhereTheFileStopsBeingWellFormed) {
    WebTestArchive a;
    a.write("ABC", Interval::Second, kDay, kDay + 20);
    std::string text = web::testing::readText(a.path("ABC", kDay, Interval::Second));
    const std::size_t header = web::testing::headerOf(text).size();
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::size_t records;
    };
    const Case cases[] = {
        {"intact", [](std::string&) {}, 20},
        {"append cut short", [](std::string& t) { t.resize(t.size() - 30); }, 19},
        {"record 5 at another time", [&](std::string& t) { t[header + 5 * 71 + 18] = '9'; }, 5},
        {"record 7 without its newline", [&](std::string& t) { t[header + 7 * 71 + 70] = ' '; }, 7},
        {"record 0 of another day", [&](std::string& t) { t[header + 9] = '5'; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        c.damage(damaged);
        const auto file = ArchiveDayFile::fromText(damaged, kDay, Interval::Second, "test");
        EXPECT_EQ(file->records(), c.records);
        EXPECT_EQ(file->header().iagaCode, "ABC");
    }
    EXPECT_THROW(ArchiveDayFile::fromText("no header at all\n", kDay, Interval::Second, "test"), std::runtime_error);
}

TEST(ArchiveDayFileTest, ValueReadsTheFieldAndTellsMissingApart) {
    const std::string record = products::IagaFormat::dataRecord({kDay, 20894.1, std::nan(""), -3.5});
    EXPECT_EQ(ArchiveDayFile::value(record, 0), 20894.1);
    EXPECT_EQ(ArchiveDayFile::value(record, 1), std::nullopt);  // 99999.00
    EXPECT_EQ(ArchiveDayFile::value(record, 2), -3.5);
    EXPECT_EQ(ArchiveDayFile::value(record, 3), std::nullopt);  // 88888.00
}

}  // namespace
}  // namespace zuva::archive

namespace zuva::archive {
namespace {

// The tests' fast fixture writes what the collector's writer writes.
TEST(WebTestArchiveTest, FastFilesEqualTheWritersFiles) {
    WebTestArchive writer, fast;
    const auto skip = [](std::int64_t t) { return t % 7 == 3; };
    writer.write("ABC", Interval::Second, kDay - 50, kDay + 300, skip);
    fast.writeFast("ABC", Interval::Second, kDay - 50, kDay + 300, skip);
    for (const std::int64_t day : {kDay - 86400, kDay}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(web::testing::readText(fast.path("ABC", day, Interval::Second)),
                  web::testing::readText(writer.path("ABC", day, Interval::Second)));
    }
}

}  // namespace
}  // namespace zuva::archive
