#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "archive/ArchiveReader.h"
#include "web/DataService.h"
#include "web/StatusSnapshot.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zuva::web {

// zuva-web's HTTP side: the data service, the metrics, the pages and their assets,
// served by a pool of worker threads with read and write timeouts, so that slow or
// hostile clients hold one worker each at most for a bounded time, and a bounded
// queue of accepted connections, so that thousands of them hold bounded memory.
class WebServer {
public:
    struct Options {
        std::string archive;
        std::string host = "127.0.0.1";
        int port = 8080;              // 0: any free port (the tests)
        std::string title = "ZUVA network";
        std::string network = "NT";
        int threads = 8;
        int maxWaiting = 64;          // accepted connections waiting for a worker, at most
        int readTimeoutSeconds = 10;
        int writeTimeoutSeconds = 30;
    };
    using Clock = std::function<std::int64_t()>;           // UTC seconds
    using Status = std::function<StatusSnapshot()>;
    using Log = std::function<void(const std::string&)>;

    WebServer(Options options, Status status, Clock clock, Log log);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address and serves on a thread of its own; false with the reason
    // when the address cannot be bound.
    bool start(std::string& problem);
    void stop();
    int port() const { return port_; }

private:
    void routes();
    void send(httplib::Response& res, WebResponse answer) const;

    Options options_;
    Status status_;
    Clock clock_;
    Log log_;
    archive::ArchiveReader archive_;
    DataService data_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace zuva::web
