// The collector's healing with its clock injected: which stations it asks, for
// which span (oldest first, within what the station holds and the last HealDays
// days, not the last minutes live values still fill), one request at a time, the
// answers and time-outs with their log lines, what it remembers across a restart, and
// day files lost while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "NetworkTempDir.h"
#include "Span.h"
#include "archive/ArchiveWriter.h"
#include "fakes/RecordingLog.h"
#include "network/Healer.h"
#include "network/StationStatus.h"

namespace zuva::network {
namespace {

using products::FieldValue;
using products::Interval;
using recording::Severity;
using testing::NetworkTempDir;
using testing::span;

constexpr std::int64_t kDay = 1773446400;        // 2026-03-14T00:00:00
constexpr std::int64_t kNow = kDay + 45000;      // 2026-03-14T12:30:00, the collector's clock

std::string statusOf(std::int64_t heldFrom, std::int64_t last, std::uint64_t backlog = 0) {
    StationStatus s;
    s.time = last + 1;
    s.recording = true;
    s.lastSecond = last;
    s.heldFrom = heldFrom;
    s.heldTo = last;
    s.mqttBacklog = backlog;
    return s.compose();
}

struct HealerTest : ::testing::Test {
    NetworkTempDir dir;
    std::int64_t now = kNow;
    fakes::RecordingLog log;
    std::vector<std::pair<std::string, std::string>> published;
    bool brokerTakes = true;
    Healer::Publish publish = [this](const std::string& topic, const std::string& payload) {
        if (brokerTakes) published.emplace_back(topic, payload);
        return brokerTakes;
    };

    std::unique_ptr<Healer> healer(int days = 1, std::size_t maxStations = 1000) {
        return std::make_unique<Healer>(dir.path().string(), days, maxStations, log, [this] { return now; });
    }
    // The requests published since the last call.
    std::vector<std::pair<std::string, std::string>> requests() { return std::exchange(published, {}); }
    void write(Interval interval, std::int64_t from, std::int64_t to, char letter = 'v') {
        archive::ArchiveLimits limits;
        limits.newDaysPerHour = 1000;
        archive::ArchiveWriter writer(dir.path().string(), limits, [](const std::string&) {});
        std::vector<archive::ArchiveValue> values;
        const std::int64_t step = interval == Interval::Second ? 1 : 60;
        for (std::int64_t t = from; t <= to; t += step)
            values.push_back({interval, letter == 'v' ? 1 : 2, FieldValue{t, 1.0, 2.0, 3.0}});
        writer.put("abc", values, now);
    }
};

TEST_F(HealerTest, AsksOldestFirstOneAtATimeAndRecordsTheAnswers) {
    auto h = healer(1);
    h->message("zuva/abc/status", statusOf(kDay - 10 * 86400, kNow - 10));
    h->tick(publish);
    // The last day by the collector's clock, up to five minutes before the station's last second.
    const SpanRequest seconds = span(Interval::Second, kNow - 86400, kNow - 310);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-13T12:30:00","to":"2026-03-14T12:24:50"})"}}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Healing ABC: asking for pt1s 2026-03-13T12:30:00 to 2026-03-14T12:24:50"});
    EXPECT_EQ(log.severities, std::vector<Severity>{Severity::Info});

    // One request in flight: nothing more until it is answered.
    now += 600;
    h->message("zuva/abc/status", statusOf(kDay - 10 * 86400, now - 10));
    h->tick(publish);
    EXPECT_TRUE(requests().empty());
    // An answer for a span not asked changes nothing.
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 86400, kNow - 311).answer("values", 5, ""));
    h->tick(publish);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(log.lines.size(), 1u);

    h->message("zuva/abc/answer", seconds.answer("values", 86090, ""));
    EXPECT_EQ(log.lines.back(), "Healing ABC: pt1s 2026-03-13T12:30:00 to 2026-03-14T12:24:50 answered with 86090 values");
    // Then the minutes of the same span, at once.
    h->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1m","from":"2026-03-13T12:40:00","to":"2026-03-14T12:34:00"})"}}));
    h->message("zuva/abc/answer", span(Interval::Minute, kNow - 86400 + 600, kNow + 240).answer("nothing", 0, ""));
    EXPECT_EQ(log.lines.back(), "Healing ABC: pt1m 2026-03-13T12:40:00 to 2026-03-14T12:34:00 answered: nothing there");
    // Then the seconds that became old enough meanwhile, and nothing asked twice.
    h->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-14T12:24:51","to":"2026-03-14T12:34:50"})"}}));
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 309, kNow + 290).answer("values", 600, ""));
    for (int i = 0; i < 3; ++i) h->tick(publish);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(log.lines.size(), 6u);
}

TEST_F(HealerTest, ARequestWithoutAnswerIsGivenUpOnceAndAskedAgainLaterAlsoAfterARestart) {
    auto h = healer(1);
    const std::string status = statusOf(kNow - 1000, kNow);
    h->message("zuva/abc/status", status);
    h->tick(publish);
    ASSERT_EQ(requests().size(), 1u);
    // A restart: the request in flight is remembered, not asked again.
    now += 60;
    h = healer(1);
    h->message("zuva/abc/status", status);
    h->tick(publish);
    EXPECT_TRUE(requests().empty());
    now = kNow + Healer::kAnswerTimeout - 1;
    h->tick(publish);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Healing ABC: asking for pt1s 2026-03-14T12:13:20 to 2026-03-14T12:25:00"});
    now = kNow + Healer::kAnswerTimeout;
    h->tick(publish);
    h->tick(publish);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "Healing ABC: no answer for pt1s 2026-03-14T12:13:20 to 2026-03-14T12:25:00 within 20 minutes; "
                            "it will be asked again in 20 minutes");
    EXPECT_EQ(log.severities[1], Severity::Warning);
    EXPECT_TRUE(requests().empty());
    now += Healer::kAnswerTimeout - 1;
    h->tick(publish);
    EXPECT_TRUE(requests().empty());
    now += 1;
    h->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-14T12:13:20","to":"2026-03-14T12:25:00"})"}}));
    // A request the broker connection did not take is not in flight: asked again soon.
    h = healer(1);
    h->message("zuva/abc/status", status);
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 1000, kNow - 300).answer("values", 701, ""));
    log.clear();
    h->message("zuva/xyz/status", status);
    brokerTakes = false;
    h->tick(publish);
    h->tick(publish);
    brokerTakes = true;
    now += 5;
    h->tick(publish);
    h->tick(publish);
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "zuva/abc/request");  // the minutes of abc
    EXPECT_EQ(asked[1].first, "zuva/xyz/request");
    EXPECT_EQ(log.lines.size(), 2u);
}

struct Eligibility {
    const char* name;
    std::string status;
    bool asked;
};

void PrintTo(const Eligibility& e, std::ostream* os) { *os << e.name; }

class HealerEligibility : public HealerTest, public ::testing::WithParamInterface<Eligibility> {};

TEST_P(HealerEligibility, AsksOnlyStationsOnlineWithSomethingOldEnough) {
    auto h = healer(7);
    h->message("zuva/abc/status", statusOf(kNow - 3600, kNow));
    h->message("zuva/abc/status", GetParam().status);
    h->tick(publish);
    EXPECT_EQ(requests().size(), GetParam().asked ? 1u : 0u);
}

StationStatus held(std::int64_t from, std::int64_t to) {
    StationStatus s;
    s.recording = false;
    s.waitingFor = "port";
    s.lastSecond = to;
    s.heldFrom = from;
    s.heldTo = to;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HealerEligibility,
    ::testing::Values(Eligibility{"Recording", statusOf(kNow - 3600, kNow), true},
                      Eligibility{"WaitingForItsPort", held(kNow - 3600, kNow).compose(), true},
                      Eligibility{"Offline", StationStatus::offline(kNow), false},
                      Eligibility{"StatusCleared", "", false},
                      Eligibility{"Unreadable", "{\"state\":", false},
                      Eligibility{"NoFilesHeld", StationStatus{}.compose(), false},
                      Eligibility{"QueueStillSending", statusOf(kNow - 3600, kNow, Healer::kMaxBacklog + 1), false},
                      Eligibility{"QueueNearlySent", statusOf(kNow - 3600, kNow, Healer::kMaxBacklog), true},
                      Eligibility{"HeldOnlyBeforeTheHealDays", held(kNow - 9 * 86400, kNow - 8 * 86400).compose(), false},
                      Eligibility{"HeldOnlyTheLiveMinutes", statusOf(kNow - Healer::kLiveMargin + 1, kNow), false}),
    [](const ::testing::TestParamInfo<Eligibility>& p) { return std::string(p.param.name); });

TEST_F(HealerTest, AsksOnlyForWhatTheArchiveLacksInTheFilesOfTheStationsLevel) {
    // Seconds with a hole, minutes complete.
    write(Interval::Second, kNow - 1000, kNow - 700);
    write(Interval::Second, kNow - 600, kNow - 310);
    write(Interval::Minute, kNow - 960, kNow - 360);
    auto h = healer(1);
    h->message("zuva/abc/status", statusOf(kNow - 1000, kNow - 10));
    h->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-14T12:18:21","to":"2026-03-14T12:19:59"})"}}));
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 699, kNow - 601).answer("values", 99, ""));

    // A station publishing provisional data (level 2) fills other files: those lack
    // everything up to the span answered.
    auto other = healer(1);
    other->message("zuva/abc/status", statusOf(kNow - 1000, kNow - 10));
    other->message("impf/abc/pt1s/2/xyzs", "{}");
    other->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-14T12:13:20","to":"2026-03-14T12:18:20"})"}}));
}

TEST_F(HealerTest, RefusalsAndUnreadableAnswersAreLoggedAndNothingIsAskedTwice) {
    auto h = healer(1);
    h->message("zuva/abc/status", statusOf(kNow - 1000, kNow));
    // No request in flight: an answer gets no line.
    h->message("zuva/abc/answer", "garbage");
    EXPECT_TRUE(log.lines.empty());
    h->tick(publish);
    ASSERT_EQ(requests().size(), 1u);
    // One line per request for answers not understood, however many come.
    for (int i = 0; i < 3; ++i) h->message("zuva/abc/answer", "{\"held\":\"maybe\"}");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.back(), "Healing ABC: answer not understood (held is not \"values\", \"nothing\" or \"refused\"): "
                                "{\"held\":\"maybe\"}");
    EXPECT_EQ(log.severities.back(), Severity::Warning);
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 1000, kNow - 300)
                                      .answer("refused", 0, "outside the data files, which hold 2026-03-14T12:20:00 "
                                                            "to 2026-03-14T12:30:00"));
    EXPECT_EQ(log.lines.back(), "Healing ABC: pt1s 2026-03-14T12:13:20 to 2026-03-14T12:25:00 refused: outside the data "
                                "files, which hold 2026-03-14T12:20:00 to 2026-03-14T12:30:00");
    EXPECT_EQ(log.severities.back(), Severity::Warning);
    // A request the station could not read closes the one in flight as refused.
    h->tick(publish);
    ASSERT_EQ(requests().size(), 1u);  // the minutes
    h->message("zuva/abc/answer", SpanRequest::unreadable("not a JSON object"));
    EXPECT_EQ(log.lines.back(),
              "Healing ABC: pt1m 2026-03-14T12:14:00 to 2026-03-14T12:25:00 refused: not a JSON object");
    // Refused spans are not asked again.
    for (int i = 0; i < 3; ++i) {
        now += Healer::kSearchPause;
        h->tick(publish);
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(log.lines.size(), 5u);
}

TEST_F(HealerTest, ValuesOfTheSpanInFlightAreWantedUntilShortlyAfterTheAnswer) {
    auto h = healer(1, 1);
    h->message("zuva/abc/status", statusOf(kNow - 1000, kNow));
    h->message("zuva/xyz/status", statusOf(kNow - 1000, kNow));  // beyond the stations taken
    h->tick(publish);
    h->tick(publish);
    ASSERT_EQ(requests().size(), 1u);
    const auto wanted = [&](const std::string& code, Interval interval, std::int64_t t) {
        return h->requested(code, interval, t);
    };
    EXPECT_TRUE(wanted("abc", Interval::Second, kNow - 1000));
    EXPECT_TRUE(wanted("abc", Interval::Second, kNow - 300));
    EXPECT_FALSE(wanted("abc", Interval::Second, kNow - 299));
    EXPECT_FALSE(wanted("abc", Interval::Second, kNow - 1001));
    EXPECT_FALSE(wanted("abc", Interval::Minute, kNow - 960));
    EXPECT_FALSE(wanted("xyz", Interval::Second, kNow - 500));
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 1000, kNow - 300).answer("values", 701, ""));
    now += Healer::kAnswerGrace;
    EXPECT_TRUE(wanted("abc", Interval::Second, kNow - 500));
    now += 1;
    EXPECT_FALSE(wanted("abc", Interval::Second, kNow - 500));
}

// Searches go by each day file's inode, size and time: files unchanged since the last
// search are not read again, and what the collector appended is read alone.
TEST_F(HealerTest, UnchangedDayFilesAreNotReadAgainAndAppendsAreReadAlone) {
    write(Interval::Second, kNow - 1000, kNow - 310);
    write(Interval::Minute, kNow - 960, kNow - 360);
    auto h = healer(1);
    h->message("zuva/abc/status", statusOf(kNow - 1000, kNow - 10));
    h->tick(publish);
    EXPECT_EQ(h->reads().whole, 2u);
    EXPECT_EQ(h->reads().parts, 0u);
    for (int i = 0; i < 3; ++i) {
        now += Healer::kSearchPause;
        h->message("zuva/abc/status", statusOf(kNow - 1000, kNow - 10));
        h->tick(publish);
    }
    EXPECT_EQ(h->reads().whole, 2u);
    EXPECT_EQ(h->reads().parts, 0u);
    write(Interval::Second, kNow - 309, kNow - 250);
    now += Healer::kSearchPause;
    h->tick(publish);
    EXPECT_EQ(h->reads().whole, 2u);
    EXPECT_EQ(h->reads().parts, 1u);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(log.lines.empty());
}

// A day file deleted or cut short while the collector runs is noticed at the next
// search with one warning; the answers for its day are forgotten, so what the
// station holds of it is asked for again, once: answered again without its values
// coming back, it is not asked for a third time.
struct LostDayFile {
    const char* name;
    void (*change)(const std::string& path);
    std::string what;     // the warning, after the file's path
    std::string request;  // asked for then
};

void PrintTo(const LostDayFile& c, std::ostream* os) { *os << c.name; }

class HealerLostDayFile : public HealerTest, public ::testing::WithParamInterface<LostDayFile> {};

TEST_P(HealerLostDayFile, IsToldOnceAndAskedForAgainOnce) {
    // The archive lacks 12:18:20 to 12:19:59 of the seconds; asked for and answered.
    write(Interval::Second, kNow - 1000, kNow - 701);
    write(Interval::Second, kNow - 600, kNow - 310);
    write(Interval::Minute, kNow - 960, kNow - 360);
    auto h = healer(1);
    const std::string status = statusOf(kNow - 1000, kNow - 10);
    h->message("zuva/abc/status", status);
    h->tick(publish);
    ASSERT_EQ(requests(), (std::vector<std::pair<std::string, std::string>>{
                              {"zuva/abc/request",
                               R"({"cadence":"pt1s","from":"2026-03-14T12:18:20","to":"2026-03-14T12:19:59"})"}}));
    write(Interval::Second, kNow - 700, kNow - 601);
    // Filled in place, the file keeps its size: its modification time tells, which the
    // file system keeps in clock ticks; the fill a tick after the search before it.
    const std::string path = dir.file("abc/abc20260314vsec.sec");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    h->message("zuva/abc/answer", span(Interval::Second, kNow - 700, kNow - 601).answer("values", 100, ""));
    h->tick(publish);
    EXPECT_TRUE(requests().empty());
    log.clear();

    GetParam().change(path);
    now += Healer::kSearchPause;
    h->message("zuva/abc/status", status);
    h->tick(publish);
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, GetParam().request);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Healing ABC: day file " + path + GetParam().what +
                                "; what the station holds of that day is asked for again");
    EXPECT_EQ(log.severities[0], Severity::Warning);

    // Answered again, but the values never reach the archive: not asked once more.
    std::string problem;
    const auto again = SpanRequest::parse(asked[0].second, problem);
    ASSERT_TRUE(again) << problem;
    h->message("zuva/abc/answer", again->answer("values", 1, ""));
    for (int i = 0; i < 3; ++i) {
        now += Healer::kSearchPause;
        h->message("zuva/abc/status", status);
        h->tick(publish);
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(log.lines.size(), 3u);  // the answer's line
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HealerLostDayFile,
    ::testing::Values(
        LostDayFile{"Deleted", [](const std::string& path) { std::filesystem::remove(path); },
                    " is gone: it held 44691 records, 691 with values",
                    R"({"cadence":"pt1s","from":"2026-03-14T12:13:20","to":"2026-03-14T12:24:50"})"},
        LostDayFile{"CutShort",
                    [](const std::string& path) {
                        // Up to 12:19:09, the middle of the span answered.
                        const std::string text = testing::readText(path);
                        const std::size_t header = text.find('\n', text.find("\nDATE ") + 1) + 1;
                        std::filesystem::resize_file(path, header + (45000 - 650) * 71);
                    },
                    " lost records: it held 44691 records, 691 with values, and holds 44350, 350 with values",
                    R"({"cadence":"pt1s","from":"2026-03-14T12:19:10","to":"2026-03-14T12:24:50"})"}),
    [](const ::testing::TestParamInfo<LostDayFile>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zuva::network
