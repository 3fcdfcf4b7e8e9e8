#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace zuva::web {

// The HTTP server's workers with a bounded queue of accepted connections. cpp-httplib
// hands every accepted connection to the queue at once; its own pool keeps them all,
// so thousands of idle or slow connections would hold thousands of sockets and queue
// entries. Here at most `maxWaiting` connections wait for a worker: beyond that the
// accepting thread waits for room, so further connections stay in the system's listen
// backlog (which the kernel bounds) and are taken as workers become free.
//
// The start of each such busy spell is logged once, and its end with how many
// connections had to wait; spells that follow within a minute are summed into the
// next end line rather than logged one by one.
class BoundedTaskQueue final : public httplib::TaskQueue {
public:
    using Log = std::function<void(const std::string&)>;
    using Stopping = std::function<bool()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `stopping`: true once the server is being stopped, so that an accepting thread
    // that waits for room lets its connection in and returns.
    BoundedTaskQueue(std::size_t workers, std::size_t maxWaiting, Log log, Stopping stopping,
                     Clock clock = std::chrono::steady_clock::now);
    ~BoundedTaskQueue() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    std::size_t waiting() const;
    // Connections that found the queue full and waited for room, since construction.
    std::uint64_t waited() const;

private:
    void work();
    void busyEnds(std::unique_lock<std::mutex>& lock);

    const std::size_t workers_;
    const std::size_t maxWaiting_;
    Log log_;
    Stopping stopping_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable roomFree_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool shutdown_ = false;
    std::size_t blocked_ = 0;  // accepting threads waiting for room
    std::uint64_t waited_ = 0;
    // The busy spell: whether one is on, what it has counted since its start was
    // logged, and when the last one ended.
    bool busy_ = false;
    bool told_ = false;
    std::uint64_t spellWaited_ = 0;
    std::chrono::steady_clock::time_point spellStart_{};
    std::chrono::steady_clock::time_point lastEnd_{};
};

}  // namespace zuva::web
