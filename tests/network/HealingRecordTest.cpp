// The per-station record of what the collector asked for and what was answered:
// its file, byte for byte, read back after a restart, bounded, and never reached
// through a symbolic link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "NetworkTempDir.h"
#include "Span.h"
#include "network/HealingRecord.h"
#include "network/UtcTime.h"

namespace zuva::network {
namespace {

using products::Interval;
using testing::NetworkTempDir;
using testing::span;
using testing::readText;
using testing::writeText;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14T00:00:00

TEST(HealingRecord, KeepsWhatWasAskedAndAnsweredAcrossARestart) {
    NetworkTempDir dir;
    archive::ArchiveRoot root(dir.path().string());
    std::string problem;
    {
        HealingRecord record(root, "abc", problem);
        EXPECT_TRUE(problem.empty());
        EXPECT_FALSE(record.inFlight());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "abc"));  // nothing asked: no folder made

        record.ask(span(Interval::Second, kDay, kDay + 86399), kDay + 90000);
        ASSERT_TRUE(record.inFlight());
        EXPECT_EQ(record.inFlight()->at, kDay + 90000);
        // An answer for another span is not the one awaited.
        EXPECT_FALSE(record.answer(span(Interval::Second, kDay, kDay + 10), "values", 11, kDay + 90001));
        EXPECT_FALSE(record.answer(span(Interval::Minute, kDay, kDay + 86340), "values", 11, kDay + 90001));
        EXPECT_TRUE(record.answer(span(Interval::Second, kDay, kDay + 86399), "values", 86390, kDay + 90100));
        EXPECT_FALSE(record.inFlight());

        record.ask(span(Interval::Minute, kDay, kDay + 86340), kDay + 90200);
        EXPECT_TRUE(record.answer(span(Interval::Minute, kDay, kDay + 86340), "nothing", 0, kDay + 90210));
        record.ask(span(Interval::Second, kDay + 86400, kDay + 86500), kDay + 90300);
        record.drop(kDay + 91500);
        record.ask(span(Interval::Second, kDay + 86400, kDay + 86500), kDay + 93000);
    }
    EXPECT_EQ(readText(dir.file("abc/healing.txt")),
              "asked pt1s 2026-03-14T00:00:00 2026-03-14T23:59:59 at 2026-03-15T01:00:00\n"
              "values pt1s 2026-03-14T00:00:00 2026-03-14T23:59:59 at 2026-03-15T01:01:40 86390\n"
              "asked pt1m 2026-03-14T00:00:00 2026-03-14T23:59:00 at 2026-03-15T01:03:20\n"
              "nothing pt1m 2026-03-14T00:00:00 2026-03-14T23:59:00 at 2026-03-15T01:03:30\n"
              "asked pt1s 2026-03-15T00:00:00 2026-03-15T00:01:40 at 2026-03-15T01:05:00\n"
              "dropped pt1s 2026-03-15T00:00:00 2026-03-15T00:01:40 at 2026-03-15T01:25:00\n"
              "asked pt1s 2026-03-15T00:00:00 2026-03-15T00:01:40 at 2026-03-15T01:50:00\n");

    HealingRecord again(root, "abc", problem);
    EXPECT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(again.inFlight());
    EXPECT_EQ(again.inFlight()->request.compose(), span(Interval::Second, kDay + 86400, kDay + 86500).compose());
    EXPECT_EQ(again.inFlight()->at, kDay + 93000);
    EXPECT_TRUE(again.isAnswered(Interval::Second, kDay));
    EXPECT_TRUE(again.isAnswered(Interval::Second, kDay + 86399));
    EXPECT_FALSE(again.isAnswered(Interval::Second, kDay + 86400));
    EXPECT_FALSE(again.isAnswered(Interval::Second, kDay - 1));
    EXPECT_EQ(again.answeredUntil(Interval::Minute, kDay + 600), kDay + 86340);
    EXPECT_FALSE(again.answeredUntil(Interval::Minute, kDay + 86400));
}

TEST(HealingRecord, AdjacentAnswersMergeAndOldOnesAreForgotten) {
    NetworkTempDir dir;
    archive::ArchiveRoot root(dir.path().string());
    std::string problem;
    HealingRecord record(root, "abc", problem);
    for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{kDay + 100, kDay + 199}, {kDay, kDay + 99},
                                   {kDay + 300, kDay + 399}, {kDay + 150, kDay + 250}}) {
        record.ask(span(Interval::Second, from, to), kDay + 90000);
        ASSERT_TRUE(record.answer(span(Interval::Second, from, to), "values", 1, kDay + 90001));
    }
    ASSERT_EQ(record.answered().size(), 2u);
    EXPECT_EQ(record.answered()[0].from, kDay);
    EXPECT_EQ(record.answered()[0].to, kDay + 250);
    EXPECT_EQ(record.answered()[1].from, kDay + 300);
    EXPECT_FALSE(record.isAnswered(Interval::Second, kDay + 251));
    EXPECT_EQ(record.answeredUntil(Interval::Second, kDay + 120), kDay + 250);

    // Forgetting what ended before a time rewrites the file with what is left.
    record.ask(span(Interval::Minute, kDay + 86400, kDay + 86460), kDay + 90100);
    record.forgetBefore(kDay + 300);
    EXPECT_EQ(readText(dir.file("abc/healing.txt")),
              "answered pt1s 2026-03-14T00:05:00 2026-03-14T00:06:39 at 2026-03-15T01:00:01\n"
              "asked pt1m 2026-03-15T00:00:00 2026-03-15T00:01:00 at 2026-03-15T01:01:40\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc/healing.txt.new")));
    HealingRecord again(root, "abc", problem);
    EXPECT_TRUE(problem.empty()) << problem;
    ASSERT_EQ(again.answered().size(), 1u);
    EXPECT_EQ(again.answered()[0].from, kDay + 300);
    ASSERT_TRUE(again.inFlight());
    EXPECT_EQ(again.inFlight()->request.interval, Interval::Minute);
}

// A day file the archive lost makes the answers for its day forgettable: they go at
// once, in a rewritten file, while the answers outside that day and interval and the
// request in flight stay.
TEST(HealingRecord, ForgettingADayCutsItsAnswersOutAndKeepsTheRest) {
    NetworkTempDir dir;
    archive::ArchiveRoot root(dir.path().string());
    std::string problem;
    HealingRecord record(root, "abc", problem);
    const auto answer = [&](Interval interval, std::int64_t from, std::int64_t to) {
        record.ask(span(interval, from, to), kDay + 90000);
        ASSERT_TRUE(record.answer(span(interval, from, to), "values", 1, kDay + 90001));
    };
    answer(Interval::Second, kDay - 600, kDay + 599);       // into the day
    answer(Interval::Second, kDay + 43200, kDay + 43299);   // within it
    answer(Interval::Second, kDay + 86000, kDay + 86799);   // out of it
    answer(Interval::Minute, kDay, kDay + 86340);           // the other interval
    record.ask(span(Interval::Second, kDay + 90000, kDay + 90099), kDay + 90100);

    EXPECT_TRUE(record.forget(Interval::Second, kDay, kDay + 86399));
    const std::string expected =
        "answered pt1s 2026-03-13T23:50:00 2026-03-13T23:59:59 at 2026-03-15T01:00:01\n"
        "answered pt1s 2026-03-15T00:00:00 2026-03-15T00:06:39 at 2026-03-15T01:00:01\n"
        "answered pt1m 2026-03-14T00:00:00 2026-03-14T23:59:00 at 2026-03-15T01:00:01\n"
        "asked pt1s 2026-03-15T01:00:00 2026-03-15T01:01:39 at 2026-03-15T01:01:40\n";
    EXPECT_EQ(readText(dir.file("abc/healing.txt")), expected);
    EXPECT_FALSE(record.isAnswered(Interval::Second, kDay));
    EXPECT_FALSE(record.isAnswered(Interval::Second, kDay + 43200));
    EXPECT_FALSE(record.isAnswered(Interval::Second, kDay + 86399));
    EXPECT_EQ(record.answeredUntil(Interval::Second, kDay - 1), kDay - 1);
    EXPECT_EQ(record.answeredUntil(Interval::Second, kDay + 86400), kDay + 86799);
    EXPECT_TRUE(record.isAnswered(Interval::Minute, kDay + 600));
    ASSERT_TRUE(record.inFlight());

    // Nothing more to forget: the file is left as it is.
    EXPECT_FALSE(record.forget(Interval::Second, kDay, kDay + 86399));
    EXPECT_EQ(readText(dir.file("abc/healing.txt")), expected);
    HealingRecord again(root, "abc", problem);
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_EQ(again.answered().size(), 3u);
    EXPECT_FALSE(again.isAnswered(Interval::Second, kDay + 43200));
    ASSERT_TRUE(again.inFlight());
}

TEST(HealingRecord, ABadOrHugeFileIsReportedAndBounded) {
    NetworkTempDir dir;
    archive::ArchiveRoot root(dir.path().string());
    std::filesystem::create_directory(dir.path() / "abc");
    // Lines it does not understand are left out and counted.
    writeText(dir.file("abc/healing.txt"),
              "values pt1s 2026-03-14T00:00:00 2026-03-14T00:00:09 at 2026-03-15T01:00:00 10\n"
              "values pt1h 2026-03-14T00:00:00 2026-03-14T00:00:09 at 2026-03-15T01:00:00\n"
              "asked pt1s 2026-03-14T00:00:09 2026-03-14T00:00:00 at 2026-03-15T01:00:00\n"
              "\x01\x02 garbage\n");
    std::string problem;
    HealingRecord record(root, "abc", problem);
    EXPECT_EQ(problem, "3 lines of " + dir.file("abc/healing.txt") + " not understood; left out");
    EXPECT_EQ(record.answered().size(), 1u);
    EXPECT_FALSE(record.inFlight());

    // At most kMaxSpans answers are kept, the oldest go first.
    std::string many;
    for (std::size_t i = 0; i <= HealingRecord::kMaxSpans; ++i) {
        const std::int64_t t = kDay + static_cast<std::int64_t>(i) * 10;
        many += "values pt1s " + UtcTime::fromEpoch(t).iso(true) + " " + UtcTime::fromEpoch(t + 1).iso(true) +
                " at 2026-03-20T00:00:00 2\n";
    }
    writeText(dir.file("abc/healing.txt"), many);
    problem.clear();
    HealingRecord bounded(root, "abc", problem);
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_EQ(bounded.answered().size(), HealingRecord::kMaxSpans);
    EXPECT_FALSE(bounded.isAnswered(Interval::Second, kDay));
    EXPECT_TRUE(bounded.isAnswered(Interval::Second, kDay + 10));
}

TEST(HealingRecord, NeverFollowsASymbolicLink) {
    NetworkTempDir dir;
    std::filesystem::create_directory(dir.path() / "archive");
    std::filesystem::create_directory(dir.path() / "archive" / "abc");
    writeText(dir.file("elsewhere.txt"), "keep\n");
    std::filesystem::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "archive" / "abc" / "healing.txt");
    archive::ArchiveRoot root(dir.file("archive"));
    std::string problem;
    HealingRecord record(root, "abc", problem);
    EXPECT_EQ(problem.rfind("cannot read " + root.path() + "/abc/healing.txt: ", 0), 0u) << problem;
    EXPECT_THROW(record.ask(span(Interval::Second, kDay, kDay + 9), kDay + 90000), std::runtime_error);
    EXPECT_EQ(readText(dir.file("elsewhere.txt")), "keep\n");
    // A station folder that is a link is refused as well.
    std::filesystem::create_directory(dir.path() / "other");
    std::filesystem::create_directory_symlink(dir.path() / "other", dir.path() / "archive" / "xyz");
    HealingRecord linked(root, "xyz", problem);
    EXPECT_THROW(linked.ask(span(Interval::Second, kDay, kDay + 9), kDay + 90000), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "other"));
}

}  // namespace
}  // namespace zuva::network
