#pragma once

// What the zuva-web tests need beside the server: a running WebServer over an
// archive with a status the test sets, and a retained-status publisher for a real broker.

#include <mosquitto.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <httplib.h>

#include "web/WebServer.h"

namespace zuva::web::testing {

// Polls `done` until it holds or the (generous) limit passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// zuva-web's HTTP side on a free loopback port; the status and the clock come from the test.
class RunningWeb {
public:
    RunningWeb(const std::string& archive, std::function<StatusSnapshot()> status, std::function<std::int64_t()> clock,
               int readTimeout = 10, const std::string& title = "Test <network>", int maxWaiting = 64)
        : server_(options(archive, readTimeout, title, maxWaiting), std::move(status), std::move(clock), [this](const std::string& l) {
              std::lock_guard<std::mutex> lock(mutex_);
              log_ += l + "\n";
          }) {
        std::string problem;
        if (!server_.start(problem)) throw std::runtime_error(problem);
    }
    int port() const { return server_.port(); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port());
        c.set_connection_timeout(10);
        c.set_read_timeout(60);
        return c;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    std::string log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

private:
    static WebServer::Options options(const std::string& archive, int readTimeout, const std::string& title,
                                      int maxWaiting) {
        WebServer::Options o;
        o.maxWaiting = maxWaiting;
        o.archive = archive;
        o.port = 0;
        o.title = title;
        o.readTimeoutSeconds = readTimeout;
        return o;
    }
    std::mutex mutex_;
    std::string log_;
    WebServer server_;
};

// Publishes a message (retained unless told otherwise) to a broker with a login, one connection per call.
inline void publishRetained(int port, const std::string& user, const std::string& password, const std::string& topic,
                            const std::string& payload, bool retain = true) {
    mosquitto_lib_init();
    bool acknowledged = false;
    mosquitto* m = mosquitto_new(nullptr, true, &acknowledged);
    mosquitto_publish_callback_set(m, [](mosquitto*, void* done, int) { *static_cast<bool*>(done) = true; });
    mosquitto_username_pw_set(m, user.c_str(), password.c_str());
    if (mosquitto_connect(m, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(m);
        throw std::runtime_error("cannot connect to the test broker");
    }
    int mid = 0;
    mosquitto_publish(m, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
    // QoS 1: done once the broker acknowledged.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!acknowledged && std::chrono::steady_clock::now() < until) mosquitto_loop(m, 50, 1);
    mosquitto_disconnect(m);
    mosquitto_destroy(m);
    if (!acknowledged) throw std::runtime_error("the test broker did not acknowledge " + topic);
}

}  // namespace zuva::web::testing
