/*
 * Runs a live WebServer on loopback, through RunningWeb and raw sockets. It checks routes and
 * headers, answers to malformed and stalled requests, bounded socket use under many idle
 * connections, and status tracking against a real MQTT broker. SetUpTestSuite writes the shared
 * archive once, and each fixture test starts its own server over it. Each server reads status
 * through status(), which copies snapshot_ under a mutex, and reads time from a clock lambda the
 * test fixes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "network/MosquittoBroker.h"
#include "web/IsoTime.h"
#include "web/StatusWatch.h"
#include "WebClient.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;
using testing::eventually;
using testing::kDay;
using testing::RunningWeb;

// The suite's archive ends here, one hour into the test day.
const std::int64_t kNow = kDay + 3600;

// A blocking TCP connect to the loopback port, so a test can send bytes no HTTP client would. It
// throws if the connect fails.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
    return fd;
}

class WebServerTest : public ::testing::Test {
protected:
    // Written once per suite rather than per test because the tests only read it;
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        archive_ = new testing::WebTestArchive;
        archive_->write("ABC", Interval::Second, kDay, kNow);
        archive_->write("ABC", Interval::Minute, kDay, kNow);
    }
    static void TearDownTestSuite() { delete archive_; }
    // Returns a copy taken under the lock, so the server never reads snapshot_ while a test writes
    // it.
    StatusSnapshot status() {
        std::lock_guard<std::mutex> lock(mutex_);
        return snapshot_;
    }

    static testing::WebTestArchive* archive_;
    std::mutex mutex_;
    StatusSnapshot snapshot_;
};
testing::WebTestArchive* WebServerTest::archive_ = nullptr;

TEST_F(WebServerTest, RoutesAnswerWithTheirHeaders) {
    // The server's clock runs a day past kNow while snapshot_ stays empty, so ABC has no status
    // and its up gauge reads 0.
    RunningWeb web(archive_->root(), [this] { return status(); }, [] { return kNow + 86400; });
    auto c = web.client();
    struct Case {
        const char* path;
        int status;
        const char* type;
        const char* cache;
        const char* contains;
    };
    // Each case pins the status, Content-Type, Cache-Control and a body fragment. Lower-case ids
    // are accepted, bad parameters get a 400 in the requested format, and path tricks under
    // /assets and /station get a plain 404.
    const Case cases[] = {
        {"/ws/data/?id=abc&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:00:09Z&sampling_period=1", 200,
         "text/plain; charset=utf-8", "max-age=60", "2026-03-14 00:00:09.000 073 "},
        {"/ws/data?id=ABC&format=json&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:10:00Z", 200,
         "application/json", "max-age=60", "\"Timeseries\""},
        {"/ws/data/?id=ABC&starttime=2026-03-15T00:00:00Z", 200, "text/plain; charset=utf-8", "no-cache", "ABCX"},
        {"/ws/data/?id=AB%2F&format=json", 400, "application/json", "no-cache", "\"parameter\":\"id\""},
        {"/ws/data/?id=ABC&elements=X,W", 400, "text/plain; charset=utf-8", "no-cache", "Bad elements value 'W'"},
        {"/ws/observatories/", 200, "application/geo+json", "max-age=60", "\"FeatureCollection\""},
        {"/ws/observatories/abc", 200, "application/geo+json", "max-age=60", "\"Alpha Base\""},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", "no-cache", "zuva_station_up{station=\"ABC\"} 0"},
        {"/api/stations", 200, "application/json", "no-cache", "\"code\":\"ABC\""},
        {"/", 200, "text/html; charset=utf-8", "no-cache", "<title>Test &lt;network&gt;</title>"},
        {"/station/abc", 200, "text/html; charset=utf-8", "no-cache", "data-code=\"ABC\""},
        {"/assets/zuva.js", 200, "text/javascript; charset=utf-8", "max-age=300", "function drawPlot"},
        {"/assets/zuva.css", 200, "text/css; charset=utf-8", "max-age=300", ".lvl-red"},
        {"/station/abcd", 404, "text/plain; charset=utf-8", "no-cache", "Error 404"},
        {"/assets/../../etc/passwd", 404, "text/plain; charset=utf-8", "no-cache", "Error 404"},
        {"/station/%2e%2e%2fetc", 404, "text/plain; charset=utf-8", "no-cache", "Error 404"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const auto r = c.Get(k.path);
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, k.status);
        EXPECT_EQ(r->get_header_value("Content-Type"), k.type);
        EXPECT_EQ(r->get_header_value("Cache-Control"), k.cache);
        EXPECT_NE(r->body.find(k.contains), std::string::npos) << r->body.substr(0, 400);
        // Only /ws/ routes must carry the wildcard CORS header; the other routes are not checked
        // for it.
        if (std::string(k.path).rfind("/ws/", 0) == 0) {
            EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
        }
    }
    const auto page = c.Get("/");
    // The CSP header must begin with default-src 'none', not merely contain it.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), 0u);
}

TEST_F(WebServerTest, HostileRequestsGetAnAnswerAndLeaveTheServerServing) {
    // The read timeout is 2 s here, so stalled connections are dropped quickly.
    RunningWeb web(archive_->root(), [this] { return status(); }, [] { return kNow; }, 2);
    auto c = web.client();
    // A 20000-character id is over the URI length limit, so the answer is 414 rather than a parse
    // error.
    EXPECT_EQ(c.Get(("/ws/data/?id=" + std::string(20000, 'A')).c_str())->status, 414);
    EXPECT_EQ(c.Get("/ws/data/?id=..%2F..%2Fetc%2Fpasswd")->status, 400);
    EXPECT_EQ(c.Get("/ws/data/?id=%00%0a%ff&starttime=%ff%fe")->status, 400);
    // Year-9999 bounds must give an empty 200 answer, not a failure on the date.
    EXPECT_EQ(c.Get("/ws/data/?id=ABC&starttime=9999-12-31T23:59:59Z&endtime=9999-12-31T23:59:59Z")->status, 200);
    // Three raw inputs go straight down the socket: a binary non-HTTP prefix, a negative
    // Content-Length, and 100000 bytes of request line with no spaces.
    for (const std::string& garbage : {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
                                      std::string("GET /ws/data/?id=ABC HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n"),
                                      std::string(100000, 'G') + "\r\n\r\n"}) {
        const int fd = connectTo(web.port());
        ::send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // SO_RCVTIMEO makes recv return −1 after 30 s, so a server that never closes cannot hang
        // the drain loop. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }
    // A thousand requests on kept-alive connections, and the server still answers.
    int ok = 0;
    // One client is reused, so the requests ride on kept-alive connections, and all 1000 must
    // succeed.
    for (int i = 0; i < 1000; ++i) {
        const auto r = c.Get("/ws/data/?id=ABC&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:00:59Z&sampling_period=1");
        ok += r && r->status == 200;
    }
    EXPECT_EQ(ok, 1000);
}

TEST_F(WebServerTest, SlowClientsDoNotHoldUpTheOthers) {
    RunningWeb web(archive_->root(), [this] { return status(); }, [] { return kNow; }, 2);
    // More half-sent requests than there are workers: their read timeout frees the workers.
    std::vector<int> slow;
    // Each connection sends 33 bytes, a request cut off inside its Host header, and then stalls
    // until the read timeout.
    for (int i = 0; i < 12; ++i) {
        slow.push_back(connectTo(web.port()));
        ::send(slow.back(), "GET /ws/data/?id=ABC HTTP/1.1\r\nHo", 33, MSG_NOSIGNAL);
    }
    auto c = web.client();
    const auto started = std::chrono::steady_clock::now();
    const auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The limit is generous. The request only has to be answered once the stalled connections time
    // out, not queue behind them forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    for (int fd : slow) ::close(fd);
}

// Sockets of this process on the server's side of connections to `port`.
int acceptedSockets(int port) {
    int n = 0;
    // Counts descriptors whose local port is the server's and which have a peer, that is, accepted
    // sockets. Client ends have the port only as their peer, and the listening socket has no peer.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) == 0)
            ++n;
    }
    return n;
}

TEST_F(WebServerTest, ThousandsOfIdleConnectionsHoldBoundedSocketsAndTheServiceStillAnswers) {
    // kWorkers is not passed to RunningWeb; the expected log line shows the server runs eight
    // workers.
    constexpr int kWaiting = 8, kWorkers = 8, kIdle = 1000;
    // Read timeout of 1 s and a waiting queue of kWaiting connections.
    RunningWeb web(archive_->root(), [this] { return status(); }, [] { return kNow; }, 1, "Test", kWaiting);
    // Connections that send nothing, opened without waiting for the server to take them.
    std::vector<int> idle;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(web.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kIdle; ++i) {
        // Non-blocking, so connect returns at once even when the server's backlog is full; its
        // result is ignored.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0) << "open files: raise the limit to run this test";
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        idle.push_back(fd);
    }
    // The server takes as many as its workers and queue hold, and no more, while they wait.
    const int bound = kWorkers + kWaiting + 1;  // and the one the accepting thread holds
    // First wait until the workers and queue are full, which is 16 accepted sockets.
    ASSERT_TRUE(eventually([&] { return acceptedSockets(web.port()) >= kWorkers + kWaiting; }));
    int most = 0;
    // Then sample for about 2 s (20 × 100 ms) and keep the highest count, which must not exceed
    // 17.
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, acceptedSockets(web.port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(most, bound);
    // With a hundred idle ones left, a client behind them is answered as they time out.
    for (std::size_t i = 100; i < idle.size(); ++i) ::close(idle[i]);
    idle.resize(100);
    auto c = web.client();
    // 300 s leaves room for the 100 connections ahead of it to time out.
    c.set_connection_timeout(300);
    c.set_read_timeout(300);
    const auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (int fd : idle) ::close(fd);
    // The busy spell is one line when it begins, however many connections waited.
    const std::string log = web.log();
    const std::string begins =
        "All 8 workers are busy and 8 connections wait for one; further connections wait in the system's backlog\n";
    ASSERT_NE(log.find(begins), std::string::npos) << log;
    // The first and last match are equal only if the line appears exactly once.
    EXPECT_EQ(log.find(begins), log.rfind(begins)) << log;
}

TEST(WebStatusTest, StatusFollowsTheBrokerAndSurvivesItsAbsence) {
    network::testing::MosquittoBroker broker(false);
    testing::WebTestArchive archive;
    // Real time is needed because the status arrives through a real broker and StatusWatch.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Minute data from the start of today up to now gives ABC an archive folder.
    archive.write("ABC", Interval::Minute, recording::UtcCalendar::dayStart(now), now);
    network::MqttSettings mqtt;
    mqtt.host = "127.0.0.1";
    mqtt.port = broker.port();
    mqtt.username = network::testing::MosquittoBroker::kCollector;
    mqtt.password = network::testing::MosquittoBroker::kCollectorPassword;
    std::vector<std::string> log;
    std::mutex logMutex;
    StatusWatch watch(mqtt, "web-test", [] { return static_cast<std::int64_t>(std::time(nullptr)); },
                      [&](const std::string& line) {
                          std::lock_guard<std::mutex> lock(logMutex);
                          log.push_back(line);
                      });
    watch.start();
    RunningWeb web(archive.root(), [&] { return watch.snapshot(); },
                   [] { return static_cast<std::int64_t>(std::time(nullptr)); });
    auto c = web.client();
    const auto metrics = [&] {
        const auto r = c.Get("/metrics");
        return r ? r->body : std::string();
    };
    // The first 19 characters, the date and time without a zone suffix, as the status payloads
    // write times.
    const std::string iso = IsoTime::format(now).substr(0, 19);
    // Retained with QoS 1, so the watcher gets the message even if it subscribes after the
    // publish.
    testing::publishRetained(broker.port(), "abc", network::testing::MosquittoBroker::kPassword, "zuva/abc/status",
                             R"({"state":"recording","lastSecond":")" + iso + R"(","mqttBacklog":0})");
    EXPECT_TRUE(eventually([&] { return metrics().find("zuva_station_up{station=\"ABC\"} 1\n") != std::string::npos; }))
        << metrics();
    // The station's last will.
    testing::publishRetained(broker.port(), "abc", network::testing::MosquittoBroker::kPassword, "zuva/abc/status",
                             R"({"state":"offline","time":")" + iso + R"("})");
    // The offline payload, the station's last will, must bring the up gauge back to 0 and make the
    // station red.
    EXPECT_TRUE(eventually([&] { return metrics().find("zuva_station_up{station=\"ABC\"} 0\n") != std::string::npos; }));
    EXPECT_NE(c.Get("/api/stations")->body.find("\"level\":\"red\""), std::string::npos);

    broker.stop();
    EXPECT_TRUE(eventually([&] { return metrics().find("zuva_status_broker_up 0\n") != std::string::npos; }));
    EXPECT_NE(metrics().find("zuva_status_unknown_since_timestamp_seconds "), std::string::npos);
    const auto stations = nlohmann::json::parse(c.Get("/api/stations")->body);
    EXPECT_EQ(stations["broker"]["connected"], false);
    EXPECT_TRUE(stations["broker"]["unknownSince"].is_string());
    // With the broker gone, the last status received is kept rather than cleared.
    EXPECT_EQ(stations["stations"][0]["state"], "offline");  // the last known
    EXPECT_EQ(c.Get("/ws/data/?id=ABC")->status, 200);         // the data service goes on
    {
        std::lock_guard<std::mutex> lock(logMutex);
        ASSERT_FALSE(log.empty());
        // The newest log line must start with the broker's address and port and say the status is
        // unknown.
        EXPECT_EQ(log.back().find("MQTT broker 127.0.0.1:" + std::to_string(broker.port())), 0u) << log.back();
        EXPECT_NE(log.back().find("station status unknown until it answers"), std::string::npos);
    }
    broker.start();
    // After a restart, the watcher has to reconnect by itself for the gauge to return to 1.
    EXPECT_TRUE(eventually([&] { return metrics().find("zuva_status_broker_up 1\n") != std::string::npos; }));
    watch.stop();
}

}  // namespace
}  // namespace zuva::web
