#include "web/BoundedTaskQueue.h"

#include <string>

namespace zuva::web {

namespace {

constexpr auto kQuietSpell = std::chrono::minutes(1);

}  // namespace

BoundedTaskQueue::BoundedTaskQueue(std::size_t workers, std::size_t maxWaiting, Log log, Stopping stopping, Clock clock)
    : workers_(std::max<std::size_t>(1, workers)), maxWaiting_(std::max<std::size_t>(1, maxWaiting)),
      log_(std::move(log)), stopping_(std::move(stopping)), clock_(std::move(clock)) {
    for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

BoundedTaskQueue::~BoundedTaskQueue() { shutdown(); }

void BoundedTaskQueue::enqueue(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (jobs_.size() >= maxWaiting_ && !shutdown_) {
        ++waited_;
        ++spellWaited_;
        if (!busy_) {
            busy_ = true;
            spellStart_ = clock_();
            // A spell soon after the last one is only counted, into the next end line.
            if (!told_ && (lastEnd_ == std::chrono::steady_clock::time_point{} || spellStart_ - lastEnd_ >= kQuietSpell)) {
                told_ = true;
                if (log_)
                    log_("All " + std::to_string(workers_) + " workers are busy and " + std::to_string(maxWaiting_) +
                         " connections wait for one; further connections wait in the system's backlog");
            }
        }
        // Woken when a worker takes a job; the stop of the server is looked at now and then.
        ++blocked_;
        while (jobs_.size() >= maxWaiting_ && !shutdown_ && !(stopping_ && stopping_()))
            roomFree_.wait_for(lock, std::chrono::milliseconds(100));
        --blocked_;
    }
    jobs_.push_back(std::move(fn));
    lock.unlock();
    jobReady_.notify_one();
}

void BoundedTaskQueue::busyEnds(std::unique_lock<std::mutex>&) {
    busy_ = false;
    const auto now = clock_();
    lastEnd_ = now;
    if (!told_) return;  // counted on into the next spell that is told
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - spellStart_).count();
    if (log_)
        log_("Workers free again: " + std::to_string(spellWaited_) +
             " connections waited for room in the queue (the last busy spell took " + std::to_string(seconds) + " s)");
    told_ = false;
    spellWaited_ = 0;
}

void BoundedTaskQueue::work() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            jobReady_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // shut down and nothing left
            fn = std::move(jobs_.front());
            jobs_.pop_front();
            // The spell ends when no connection waits, in the queue or for room in it.
            if (busy_ && jobs_.empty() && blocked_ == 0) busyEnds(lock);
        }
        roomFree_.notify_all();
        fn();
    }
}

void BoundedTaskQueue::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutdown_ && threads_.empty()) return;
        shutdown_ = true;
    }
    jobReady_.notify_all();
    roomFree_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

std::size_t BoundedTaskQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

std::uint64_t BoundedTaskQueue::waited() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waited_;
}

}  // namespace zuva::web
