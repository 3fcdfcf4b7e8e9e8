/*
 * Checks the web side's station-health view on a temporary archive. StationHealth::parse reads a
 * status payload. NetworkOverview::build combines the parsed payloads with archive completeness
 * into ranked rows. MetricsText::render and NetworkOverview::json turn that overview into metrics
 * text and JSON. The fixture writes the archive once per test, and each test edits the shared
 * StatusSnapshot and calls build again, so later checks see the changed status against the same
 * archive and the same fixed clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "archive/ArchiveReader.h"
#include "archive/QuarantineFile.h"
#include "web/MetricsText.h"
#include "web/NetworkOverview.h"
#include "web/StationHealth.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;
using testing::kDay;

// Every lag and completeness figure below is measured against this time. For example, a lastSecond
// of 01:59:58 gives a lag of 2.
const std::int64_t kNow = kDay + 7200;  // 02:00:00

// The counters here carry secondsLost rather than secondsMissing. `extra` is spliced in just
// before the closing brace, so it must begin with a comma for the JSON to stay valid.
std::string status(const std::string& state, const std::string& lastSecond, const std::string& extra = "") {
    return R"({"state":")" + state + R"(","time":"2026-03-14T01:59:59","lastSecond":")" + lastSecond +
           R"(","diskDaysLeft":120.5,"clockOffsetSeconds":0.004,"clockLimitSeconds":1.000,"clockOffsetExceeded":false,"mqttBacklog":3,"port":"/dev/ttyUSB0 open",)"
           R"("counters":{"secondsRecorded":7190,"secondsLost":10,"samplesFilled":2,"frameErrors":1})" + extra + "}";
}

TEST(StationHealthTest, ReadsEveryVersionsMembersTolerantly) {
    const auto old = StationHealth::parse(status("recording", "2026-03-14T01:59:58"));
    EXPECT_TRUE(old.readable);
    EXPECT_EQ(old.state, "recording");
    EXPECT_EQ(old.lastSecond, kDay + 7198);
    EXPECT_EQ(old.secondsMissing, 10);  // the older secondsLost
    EXPECT_EQ(old.diskDaysLeft, 120.5);
    // When both secondsMissing and secondsLost are present, secondsMissing wins (4, not 99). A
    // null diskDaysLeft reads as absent rather than as zero.
    const auto newer = StationHealth::parse(
        R"({"state":"waiting","version":"3.9","counters":{"secondsMissing":4,"secondsLost":99},"diskDaysLeft":null})");
    EXPECT_EQ(newer.state, "waiting");
    EXPECT_EQ(newer.secondsMissing, 4);
    EXPECT_EQ(newer.version, "3.9");
    EXPECT_EQ(newer.diskDaysLeft, std::nullopt);
    EXPECT_EQ(newer.lastSecond, std::nullopt);
    // Members of the wrong JSON type are dropped one by one: the state falls back to "unknown" and
    // the mistyped fields read as absent.
    const auto wrongTypes = StationHealth::parse(R"({"state":7,"lastSecond":12,"mqttBacklog":"many"})");
    EXPECT_EQ(wrongTypes.state, "unknown");
    EXPECT_EQ(wrongTypes.lastSecond, std::nullopt);
    EXPECT_EQ(wrongTypes.mqttBacklog, std::nullopt);
    // Empty, non-object, truncated and deeply nested input must all come back unreadable with a
    // problem text, never as an exception that would end the test.
    for (const char* bad : {"", "[1,2]", "{\"state\":", std::string(200, '[').c_str()}) {
        SCOPED_TRACE(bad);
        const auto h = StationHealth::parse(bad);
        EXPECT_FALSE(h.readable);
        EXPECT_FALSE(h.problem.empty());
    }
}

class OverviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ABC: complete so far; DEF: a quarter of the first two hours missing; GHI: archive only.
        archive_.write("ABC", Interval::Second, kDay, kNow - 2);
        archive_.write("ABC", Interval::Minute, kDay, kNow - 60);
        // The predicate picks one second in four; the expected 75.00 % shows these are the seconds
        // left out.
        archive_.write("DEF", Interval::Second, kDay, kNow, [](std::int64_t t) { return t % 4 == 0; });
        // GHI gets ten minutes of minute data and no payload, so it has an archive folder but no
        // status.
        archive_.write("GHI", Interval::Minute, kDay, kDay + 600);
        snapshot_.brokerConnected = true;
        // Payload keys are lower case while the rows carry upper-case codes, so build has to match
        // the two.
        snapshot_.payloads["abc"] = status("recording", "2026-03-14T01:59:58");
        snapshot_.payloads["def"] = status("recording", "2026-03-14T01:59:58");
    }
    // Each call rebuilds from the current snapshot_ and the same kNow, so a test can change the
    // snapshot and build again.
    Overview build() { return NetworkOverview::build(reader_, snapshot_, kNow); }
    // Throws rather than returning some default row, so a missing station fails the test at once.
    static const StationRow& row(const Overview& o, const std::string& code) {
        for (const auto& r : o.rows)
            if (r.code == code) return r;
        throw std::runtime_error("no row " + code);
    }

    testing::WebTestArchive archive_;
    // reader_ is declared after archive_, so it is built from a root that already exists; swapping
    // these members would hand it an unbuilt archive.
    archive::ArchiveReader reader_{archive_.root()};
    StatusSnapshot snapshot_;
};

// Rows are ranked worst first, so red GHI, amber DEF and green ABC must come in that order.
TEST_F(OverviewTest, UnhealthyStationsComeFirstWithTheirReasons) {
    const Overview o = build();
    ASSERT_EQ(o.rows.size(), 3u);
    EXPECT_EQ(o.rows[0].code, "GHI");  // no status at all: red
    EXPECT_EQ(o.rows[0].level, StationRow::Level::Red);
    EXPECT_EQ(o.rows[1].code, "DEF");
    EXPECT_EQ(o.rows[1].level, StationRow::Level::Amber);
    EXPECT_EQ(o.rows[1].reasons, std::vector<std::string>{"today 75.00 % complete"});
    EXPECT_EQ(o.rows[2].code, "ABC");
    EXPECT_EQ(o.rows[2].level, StationRow::Level::Green);
    EXPECT_EQ(row(o, "ABC").completenessSecond, 1.0);
    // The lag is now minus lastSecond: 7200 − 7198 = 2.
    EXPECT_EQ(row(o, "ABC").lag, 2);
    EXPECT_EQ(row(o, "ABC").name, "Alpha Base");

    // 01:58:59 is kDay + 7139, so the lag is 7200 − 7139 = 61 s. That turns ABC red with the lag
    // as its first reason.
    snapshot_.payloads["abc"] = status("recording", "2026-03-14T01:58:59");  // 61 s behind
    snapshot_.payloads["def"] = R"({"state":"offline","time":"2026-03-14T01:59:00"})";
    const Overview later = build();
    EXPECT_EQ(row(later, "ABC").level, StationRow::Level::Red);
    EXPECT_EQ(row(later, "ABC").reasons.front(), "61 s behind");
    EXPECT_EQ(row(later, "DEF").reasons.front(), "offline");
    // An offline payload marks the station down, not just lagging.
    EXPECT_FALSE(row(later, "DEF").up);
}

TEST_F(OverviewTest, MetricsOfAStationThatGoesOffline) {
    std::string text = MetricsText::render(build());
    // Each line only has to appear somewhere in the text; the order between lines is not checked.
    // The clock offset prints at round-trip precision, so 0.004 shows as the seventeen digits of
    // its nearest double.
    const char* const expected[] = {
        "# TYPE zuva_station_up gauge\n",
        "zuva_station_up{station=\"ABC\"} 1\n",
        "zuva_station_up{station=\"GHI\"} 0\n",
        "zuva_station_last_second_timestamp_seconds{station=\"ABC\"} 1773453598\n",
        "zuva_station_lag_seconds{station=\"ABC\"} 2\n",
        "zuva_station_seconds_recorded_today{station=\"ABC\"} 7190\n",
        "zuva_station_seconds_missing_today{station=\"ABC\"} 10\n",
        "zuva_station_frame_errors_today{station=\"ABC\"} 1\n",
        "zuva_station_samples_filled_today{station=\"ABC\"} 2\n",
        "zuva_station_disk_days_left{station=\"ABC\"} 120.5\n",
        "zuva_station_clock_offset_seconds{station=\"ABC\"} 0.0040000000000000001\n",
        "zuva_station_clock_limit_seconds{station=\"ABC\"} 1\n",
        "zuva_station_clock_offset_exceeded{station=\"ABC\"} 0\n",
        "zuva_station_mqtt_backlog_messages{station=\"ABC\"} 3\n",
        "zuva_archive_completeness_ratio{station=\"ABC\",interval=\"second\"} 1\n",
        "zuva_archive_completeness_ratio{station=\"ABC\",interval=\"minute\"} 1\n",
        "zuva_archive_completeness_ratio{station=\"DEF\",interval=\"second\"} 0.75\n",
        "zuva_status_broker_up 1\n",
    };
    for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // GHI has no status, so it gets no lag line at all rather than a made-up value.
    EXPECT_EQ(text.find("zuva_station_lag_seconds{station=\"GHI\"}"), std::string::npos);  // nothing invented

    // Once ABC is offline, its up gauge drops to 0 and its lag line disappears instead of showing
    // a stale lag.
    snapshot_.payloads["abc"] = R"({"state":"offline","time":"2026-03-14T02:00:00"})";
    text = MetricsText::render(build());
    EXPECT_NE(text.find("zuva_station_up{station=\"ABC\"} 0\n"), std::string::npos);
    EXPECT_EQ(text.find("zuva_station_lag_seconds{station=\"ABC\"}"), std::string::npos);

    snapshot_.brokerConnected = false;
    // kNow is 1773453600, so thirty seconds earlier renders as 1773453570.
    snapshot_.unknownSince = kNow - 30;
    text = MetricsText::render(build());
    EXPECT_NE(text.find("zuva_status_broker_up 0\n"), std::string::npos);
    EXPECT_NE(text.find("zuva_status_unknown_since_timestamp_seconds 1773453570\n"), std::string::npos);
}

TEST_F(OverviewTest, MetricsGiveEachStationsQuarantineFill) {
    // DEF: two values dated a century ahead in its quarantine; GHI: a symbolic link
    // there, not followed; ABC: none; JKL: a status but no folder in the archive.
    const std::string def = archive_.root() + "/def";
    // QuarantineFile::append takes an open directory descriptor as well as the path.
    const int dirFd = ::open(def.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    // A hundred 365-day years past the test day.
    const std::int64_t far = kDay + 100LL * 365 * 86400;
    const std::vector<archive::ArchiveValue> values{{Interval::Second, 1, {far, 20000.0, -5.5, 40000.0}},
                                                    {Interval::Minute, 2, {far + 60, 1.0, 2.0, 3.0}}};
    // The limit of 1 << 20 bytes leaves room for both values, so both must be appended.
    ASSERT_EQ(archive::QuarantineFile::append(dirFd, def, values, 1 << 20), 2u);
    ::close(dirFd);
    const std::uint64_t bytes = std::filesystem::file_size(def + "/quarantine.txt");
    // The file must hold exactly the two formatted lines, so the metric below can be compared with
    // the real byte count.
    ASSERT_EQ(bytes, archive::QuarantineFile::line(values[0]).size() + archive::QuarantineFile::line(values[1]).size());
    const std::string elsewhere = archive_.root() + "/elsewhere.txt";
    // The link target has 5000 bytes, so following the link would report a non-zero size.
    std::ofstream(elsewhere) << std::string(5000, 'x');
    ASSERT_EQ(::symlink(elsewhere.c_str(), (archive_.root() + "/ghi/quarantine.txt").c_str()), 0);
    snapshot_.payloads["jkl"] = status("recording", "2026-03-14T01:59:58");

    const std::string text = MetricsText::render(build());
    // The whole block must appear at once. The stations come in the GHI, DEF, ABC order the
    // overview ranks them, and the broker metric follows directly, so no JKL line can sit in
    // between.
    const std::string expected = "# HELP zuva_archive_quarantine_bytes Size of the station's quarantine file in the archive\n"
                                 "# TYPE zuva_archive_quarantine_bytes gauge\n"
                                 "zuva_archive_quarantine_bytes{station=\"GHI\"} 0\n"
                                 "zuva_archive_quarantine_bytes{station=\"DEF\"} " + std::to_string(bytes) + "\n"
                                 "zuva_archive_quarantine_bytes{station=\"ABC\"} 0\n"
                                 "# HELP zuva_status_broker_up";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // JKL has a status but no archive folder, so it gets no quarantine line.
    EXPECT_EQ(text.find("zuva_archive_quarantine_bytes{station=\"JKL\"}"), std::string::npos);
}

TEST_F(OverviewTest, BrokerAwayMarksHealthyLookingStationsUnknown) {
    snapshot_.brokerConnected = false;
    snapshot_.unknownSince = kNow - 300;
    snapshot_.brokerProblem = "is unreachable";
    const Overview o = build();
    // Without a broker, ABC's last status, which looks healthy, is shown as Unknown rather than
    // Green.
    EXPECT_EQ(row(o, "ABC").level, StationRow::Level::Unknown);
    const auto j = nlohmann::json::parse(NetworkOverview::json(o, "Test network"));
    EXPECT_EQ(j["broker"]["connected"], false);
    // kNow − 300 is 01:55:00, given in UTC with a Z suffix.
    EXPECT_EQ(j["broker"]["unknownSince"], "2026-03-14T01:55:00Z");
    EXPECT_EQ(j["title"], "Test network");
    EXPECT_EQ(j["stations"].size(), 3u);
}

TEST(CompletenessTest, CountsWhatIsDueByNow) {
    // Nothing due in the first minute of the day; afterwards the records that hold a value.
    EXPECT_EQ(NetworkOverview::completeness(nullptr, kDay, 1, kDay + 30), std::nullopt);
    EXPECT_EQ(NetworkOverview::completeness(nullptr, kDay, 1, kDay + 160), 0.0);
}

}  // namespace
}  // namespace zuva::web
