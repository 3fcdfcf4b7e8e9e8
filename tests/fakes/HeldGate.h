#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zuva::fakes {

// Holds a worker thread until the test opens it: the worker calls pass(), which
// counts its arrival and waits; the test waits for the arrival (so it knows the worker
// is busy), does what it checks meanwhile, and opens the gate. The waits are generous
// and end as soon as their condition holds.
class HeldGate {
public:
    static constexpr std::chrono::seconds kPatience{30};

    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, kPatience, [this] { return open_; });
    }
    // True once `count` workers have arrived.
    bool awaitArrivals(int count = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [this, count] { return arrived_ >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int arrived() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

}  // namespace zuva::fakes
