#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zuva::recording {

// Runs file-writing jobs one at a time on a thread of its own, so that the thread that
// hands them over (the station's main loop with its 256 frames a second, the
// collector's message loop) goes on while a day's files are made. A job returns what
// is to happen afterwards (its log lines, the owner's bookkeeping); that runs on the
// owner's thread when the owner calls deliver(), so the owner's state and its log are
// only ever touched there and need no lock.
//
// At most `maxQueued` jobs wait: submit() refuses more, and the owner keeps its data and
// hands it over again later. finish() waits for the jobs within a time limit (the
// program's shut-down must end before the service manager's stop time-out); when the
// limit passes, the jobs not begun are dropped and the one running is told to leave
// the files it has not begun. A job never leaves half a file behind: it writes through
// a temporary file and a rename.
class BackgroundWriter {
public:
    // Runs on the owner's thread; may be empty.
    using Result = std::function<void()>;
    // Runs on the worker thread. `stopping` turns true when the owner no longer waits:
    // a job looks at it before each file it begins. A job reports its own failures in
    // its result; an exception that leaves it is dropped with it.
    using Job = std::function<Result(const std::atomic<bool>& stopping)>;

    explicit BackgroundWriter(std::size_t maxQueued);
    // Drops the jobs not begun and waits for the one running (told to stop); results
    // not delivered are dropped.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues a job; false (and the job not taken) when `maxQueued` jobs wait already or
    // after finish() gave up.
    bool submit(Job job);
    // Runs the results of the jobs done since the last call on the calling thread, in
    // the order the jobs were submitted; returns how many ran.
    std::size_t deliver();
    // Waits until every job submitted is done, or until `limit` has passed, then
    // delivers; true when every job was done.
    bool wait(std::chrono::milliseconds limit);
    // The end: as wait(), and when the limit passed, the jobs not begun are dropped,
    // the one running is told to stop and no more are taken.
    bool finish(std::chrono::milliseconds limit);
    // Jobs waiting or running.
    std::size_t pending() const;

private:
    void run();

    const std::size_t maxQueued_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;   // a job came, or the end
    std::condition_variable done_;   // a job ended
    std::deque<Job> jobs_;
    std::deque<Result> results_;
    bool running_ = false;  // a job is being run
    bool ending_ = false;   // the worker leaves
    bool refusing_ = false; // finish() gave up: no more jobs
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

}  // namespace zuva::recording
