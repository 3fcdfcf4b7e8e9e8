#include "recording/BackgroundWriter.h"

#include <exception>

namespace zuva::recording {

BackgroundWriter::BackgroundWriter(std::size_t maxQueued)
    : maxQueued_(maxQueued == 0 ? 1 : maxQueued), worker_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        jobs_.clear();
    }
    stopping_ = true;
    wake_.notify_all();
    worker_.join();
}

bool BackgroundWriter::submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusing_ || ending_ || jobs_.size() >= maxQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

std::size_t BackgroundWriter::deliver() {
    std::deque<Result> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(results_);
    }
    for (Result& r : ready)
        if (r) r();
    return ready.size();
}

bool BackgroundWriter::wait(std::chrono::milliseconds limit) {
    bool all = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        all = done_.wait_for(lock, limit, [this] { return jobs_.empty() && !running_; });
    }
    deliver();
    return all;
}

bool BackgroundWriter::finish(std::chrono::milliseconds limit) {
    if (wait(limit)) return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusing_ = true;
        jobs_.clear();
    }
    stopping_ = true;
    // A job that ended between the wait and now has its result.
    deliver();
    return false;
}

std::size_t BackgroundWriter::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (ending_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        Result result;
        try {
            result = job(stopping_);
        } catch (...) {
            // A job reports its own failures in its result; one that throws has
            // nothing to report back, and the worker goes on with the next.
        }
        job = nullptr;
        lock.lock();
        running_ = false;
        results_.push_back(std::move(result));
        done_.notify_all();
    }
}

}  // namespace zuva::recording
