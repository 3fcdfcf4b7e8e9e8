/*
 * Drives the status and station pages of a running web server through a headless Chromium, against
 * an archive written for the current wall-clock time and a status snapshot the fixture can change
 * while a test runs. SetUp writes second and minute day files for four stations and their status
 * payloads. The server reads the payloads through status(), which rewrites those still recording
 * on each call so their last second stays current, except GHI. Each test starts its own server and
 * browser, waits for the page's script to fill the document, then checks it with scripts run in
 * the page. With ZUVA_SCREENSHOT_DIR set, the user guide's pictures are saved as well.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "ChromeDriver.h"
#include "web/IsoTime.h"
#include "WebClient.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;

// Whole seconds of real system time, used as the server's clock, because the browser and its page
// scripts run on the real clock too.
std::int64_t wallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Builds the JSON a station publishes. Both times are the first 19 characters of the ISO form, the
// date and time to the second (as in 2026-03-14T10:20:30), without any fraction or zone.
// std::to_string prints six decimals, so a disk of 5.2 becomes 5.200000. The port and counters are
// fixed for every station.
std::string statusOf(const std::string& state, std::int64_t lastSecond, double disk, double offset) {
    return R"({"state":")" + state + R"(","time":")" + IsoTime::format(lastSecond).substr(0, 19) +
           R"(","lastSecond":")" + IsoTime::format(lastSecond).substr(0, 19) + R"(","diskDaysLeft":)" +
           std::to_string(disk) + R"(,"clockOffsetSeconds":)" + std::to_string(offset) +
           R"(,"mqttBacklog":0,"port":"/dev/ttyUSB0 open","counters":{"secondsRecorded":40210,"secondsLost":3,"samplesFilled":0,"frameErrors":2}})";
}

// The pages in a real headless Chromium: every station listed and coloured, a station
// going offline turning red without a reload, a station's plots drawn with their gaps.
// With ZUVA_SCREENSHOT_DIR set, the pictures of the user guide are taken too.
class BrowserTest : public ::testing::Test {
protected:
    // Every archive and status time is taken relative to the single now_ read here.
    void SetUp() override {
        now_ = wallClock();
        // The start of today's UTC day.
        const std::int64_t day = recording::UtcCalendar::dayStart(now_);
        // ABC: today's seconds (at least the last hour) with a five-minute gap, the last day of
        // minutes; DEF and GHI today's seconds; JKL, gone offline 50 minutes ago, minutes until then.
        const auto gap = [this](std::int64_t t) { return t >= now_ - 1800 && t < now_ - 1500; };
        // The seconds start at the day's start or an hour ago, whichever is earlier, so the hour
        // plot always has data: at 00:20 UTC the start is 23:20 of the day before. The gap lambda
        // marks the 300 seconds from 30 to 25 minutes ago as missing.
        const std::int64_t from = std::min(day, now_ - 3600);
        // Writing 5 seconds past now keeps the newest seconds present while the clock moves on
        // during the page load.
        archive_.writeFast("ABC", Interval::Second, from, now_ + 5, gap);
        // Dividing by 60 and multiplying back rounds the start down to a whole minute.
        archive_.writeFast("ABC", Interval::Minute, (now_ - 86400) / 60 * 60, now_ + 5);
        archive_.writeFast("DEF", Interval::Second, from, now_ + 5);
        archive_.writeFast("GHI", Interval::Second, from, now_ + 5);
        archive_.writeFast("DEF", Interval::Minute, from / 60 * 60, now_);
        archive_.writeFast("GHI", Interval::Minute, from / 60 * 60, now_);
        // JKL's minutes stop 3000 seconds (50 minutes) ago, the same last second its offline
        // status gives.
        archive_.writeFast("JKL", Interval::Minute, (now_ - 7200) / 60 * 60, now_ - 3000);
        // ABC, DEF and GHI start as recording with different disk days left; JKL is offline.
        setStatus("abc", statusOf("recording", now_, 212.4, 0.002));
        setStatus("def", statusOf("recording", now_, 5.2, 0.001));
        setStatus("ghi", statusOf("recording", now_, 80, 0.003));
        setStatus("jkl", statusOf("offline", now_ - 3000, 80, 0.003));
        snapshot_.brokerConnected = true;
    }
    // Guarded by the mutex because server threads call status() while the test thread changes
    // payloads.
    void setStatus(const std::string& code, const std::string& payload) {
        std::lock_guard<std::mutex> lock(mutex_);
        snapshot_.payloads[code] = payload;
    }
    // Works on a copy taken under the lock, so the refreshed payloads never replace what setStatus
    // stored. The search includes the quotes so that only the state value "recording" matches. GHI
    // is left as stored so its last second grows old in real time. The refreshed DEF keeps a disk
    // of 5.2, every other station gets 212.4, and all get an offset of 0.002.
    StatusSnapshot status() {
        std::lock_guard<std::mutex> lock(mutex_);
        StatusSnapshot s = snapshot_;
        // Stations still recording keep their last second current.
        for (auto& [code, payload] : s.payloads)
            if (payload.find("\"recording\"") != std::string::npos && code != "ghi")
                payload = statusOf("recording", wallClock() - 1, code == "def" ? 5.2 : 212.4, 0.002);
        // An offline payload, such as JKL's, is returned unchanged.
        return s;
    }
    // An empty string when the variable is unset; every caller skips the screenshot on empty.
    static std::string shots() {
        const char* dir = std::getenv("ZUVA_SCREENSHOT_DIR");
        return dir ? dir : "";
    }

    std::int64_t now_ = 0;
    testing::WebTestArchive archive_;
    std::mutex mutex_;
    StatusSnapshot snapshot_;
};

TEST_F(BrowserTest, StatusPageListsEveryStationAndTurnsOneRedWithoutAReload) {
    // Each test runs its own server over the archive, with status() as its source of station
    // states and the real clock.
    testing::RunningWeb web(archive_.root(), [this] { return status(); }, wallClock, 10, "ZUVA network");
    testing::ChromeDriver chrome(1200, 620);
    chrome.open(web.url() + "/");
    // The table is filled by the page's script after load, so the test polls until all four rows
    // exist.
    ASSERT_TRUE(chrome.waitFor("return document.querySelectorAll('#stations tbody tr').length === 4;"));
    // The rows as the server ranks them (the day's completeness depends on the hour the test runs).
    const auto server = nlohmann::json::parse(web.client().Get("/api/stations")->body);
    // The expected order and levels come from the server's own answer, so the test holds whatever
    // hour of the day it runs at.
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& station : server["stations"])
        expected.push_back(station["code"].get<std::string>() + ":" + station["level"].get<std::string>());
    const auto rows = chrome.run(
        "return Array.from(document.querySelectorAll('#stations tbody tr')).map(r => r.dataset.code + ':' + r.dataset.level);");
    EXPECT_EQ(rows, expected);
    // JKL, offline for 50 minutes, is listed first and red.
    EXPECT_EQ(rows[0], "JKL:red");
    // rfind with position 0 checks that the reason text starts with "offline".
    EXPECT_EQ(chrome.run("return document.querySelector('tr[data-code=JKL] .why').textContent;").get<std::string>().rfind("offline", 0), 0u);
    EXPECT_EQ(chrome.run("return getComputedStyle(document.querySelector('tr[data-code=JKL]')).backgroundColor;"),
              "rgb(253, 236, 234)");
    if (!shots().empty()) chrome.screenshot(shots() + "/zuva-web-status.png");

    // GHI stops: its last second ages past a minute, then its last will arrives.
    chrome.run("window.notReloaded = true;");
    // Before this, the page gets a marker property that a reload would lose. GHI then turns
    // offline with a last second 90 seconds old. The row must turn red within 30 seconds while the
    // marker survives, which shows the page changed in place.
    setStatus("ghi", statusOf("offline", now_ - 90, 80, 0.003));
    EXPECT_TRUE(chrome.waitFor("return document.querySelector('tr[data-code=GHI]').dataset.level === 'red';",
                               std::chrono::seconds(30)));
    EXPECT_EQ(chrome.run("return window.notReloaded === true;"), true);
}

TEST_F(BrowserTest, StationPagePlotsTheLastHourAndDayWithGaps) {
    testing::RunningWeb web(archive_.root(), [this] { return status(); }, wallClock, 10, "ZUVA network");
    testing::ChromeDriver chrome(1200, 1500);
    // The code is given in lower case here and in upper case on the phone test; the page takes
    // both.
    chrome.open(web.url() + "/station/abc");
    // The page sets a plotted data attribute on the body once its plots are drawn.
    ASSERT_TRUE(chrome.waitFor("return document.body.dataset.plotted !== undefined;"));
    EXPECT_EQ(chrome.run("return document.querySelectorAll('#hour .plot path.trace').length;"), 3);
    EXPECT_EQ(chrome.run("return document.querySelectorAll('#day .plot path.trace').length;"), 3);
    // The five-minute gap breaks the hour's lines: each starts again after it.
    const auto segments = chrome.run(
        "return Array.from(document.querySelectorAll('#hour path.trace')).map(p => p.getAttribute('d').split('M').length - 1);");
    // Splitting a path's d attribute on M and subtracting one counts its move-to commands, one per
    // separate line piece. The five-minute gap leaves 2 pieces on every trace of the hour.
    for (const auto& n : segments) EXPECT_EQ(n, 2) << segments;
    const auto daySegments = chrome.run("return document.querySelector('#day path.trace').getAttribute('d').split('M').length - 1;");
    // The day's minutes are written without a gap, so only one or more pieces are required.
    EXPECT_GE(daySegments.get<int>(), 1);
    // A UTC time axis, and the value under the pointer.
    const auto ticks = chrome.run("return Array.from(document.querySelectorAll('#hour .plot:first-child text')).map(t => t.textContent);");
    // At least one label of the first hour plot must look like HH:MM, 5 characters with a colon at
    // index 2.
    EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [](const auto& t) {
        const std::string s = t.template get<std::string>();
        return s.size() == 5 && s[2] == ':';
    })) << ticks;
    // A synthetic mouse move at 90% of the plot's width, 10 pixels below its top, makes the page
    // write the readout for that time.
    const auto readout = chrome.run(R"(
        const rect = document.querySelector('#hour .plot svg rect');
        const box = rect.getBoundingClientRect();
        rect.dispatchEvent(new MouseEvent('mousemove', {clientX: box.left + box.width * 0.9, clientY: box.top + 10, bubbles: true}));
        return document.querySelector('#hour .plot .readout').textContent;)");
    EXPECT_NE(readout.get<std::string>().find(" UTC  X "), std::string::npos) << readout;
    EXPECT_NE(readout.get<std::string>().find(" nT"), std::string::npos) << readout;
    // The page's status level for ABC must equal the level the server's station list gives it.
    const auto server = nlohmann::json::parse(web.client().Get("/api/stations")->body);
    for (const auto& station : server["stations"])
        if (station["code"] == "ABC") {
            EXPECT_EQ(chrome.run("return document.getElementById('status').dataset.level;"), station["level"]);
        }
    if (!shots().empty()) chrome.screenshot(shots() + "/zuva-web-station.png");
}

TEST_F(BrowserTest, PagesFitAPhoneScreen) {
    testing::RunningWeb web(archive_.root(), [this] { return status(); }, wallClock, 10, "ZUVA network");
    // A phone-sized window, 390 by 844 pixels.
    testing::ChromeDriver chrome(390, 844);
    chrome.open(web.url() + "/");
    ASSERT_TRUE(chrome.waitFor("return document.querySelectorAll('#stations tbody tr').length === 4;"));
    // Nothing wider than the screen: no sideways scrolling.
    EXPECT_EQ(chrome.run("return document.documentElement.scrollWidth <= window.innerWidth;"), true);
    if (!shots().empty()) chrome.screenshot(shots() + "/zuva-web-status-phone.png");
    chrome.open(web.url() + "/station/ABC");
    ASSERT_TRUE(chrome.waitFor("return document.body.dataset.plotted !== undefined;"));
    EXPECT_EQ(chrome.run("return document.documentElement.scrollWidth <= window.innerWidth;"), true);
}

}  // namespace
}  // namespace zuva::web
