#include "serial/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace zuva::serial {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadQueueTest, ATaskRunsOnTheMainThreadAndTheCallerWaitsForIt) {
    MainThreadQueue queue;
    const auto mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        queue.runOnMainThread([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    while (queue.waiting() == 0) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned.load()) << "runOnMainThread returned before the task ran";
    queue.servePending(100ms);
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(ranOn, mainId);
    EXPECT_EQ(queue.served(), 1u);
}

TEST(MainThreadQueueTest, ATaskErrorGoesToTheMainThreadAndReleasesTheCaller) {
    MainThreadQueue queue;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        queue.runOnMainThread([] { throw std::runtime_error("handler failed"); });
        returned = true;
    });
    EXPECT_THROW(queue.serveUntil([&] { return returned.load(); }, 2s), std::runtime_error);
    worker.join();
    EXPECT_TRUE(returned.load());
}

TEST(MainThreadQueueTest, OnTheMainThreadItselfATaskRunsAtOnce) {
    MainThreadQueue queue;
    int runs = 0;
    queue.runOnMainThread([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(MainThreadQueueTest, ServingWithNothingQueuedReturnsAfterTheWait) {
    MainThreadQueue queue;
    queue.servePending(1ms);
    EXPECT_FALSE(queue.serveUntil([] { return false; }, 5ms));
    EXPECT_EQ(queue.served(), 0u);
}

TEST(MainThreadQueueTest, TheQueuingThreadCallsOnQueuedOnceItsTaskWaitsAndBeforeItBlocks) {
    std::atomic<int> calls{0};
    std::atomic<std::size_t> waitingAtCall{0};
    std::thread::id calledOn;
    MainThreadQueue* self = nullptr;
    MainThreadQueue queue([&] {
        calledOn = std::this_thread::get_id();
        waitingAtCall = self->waiting();
        ++calls;
    });
    self = &queue;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        queue.runOnMainThread([] {});
        returned = true;
    });
    const std::thread::id workerId = worker.get_id();
    // Nothing is served before the call: it comes while the task waits, and the
    // caller is still held after it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(calls.load(), 1);
    EXPECT_EQ(waitingAtCall.load(), 1u);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(queue.serveUntil([&] { return returned.load(); }, 10s));
    worker.join();
    EXPECT_EQ(calledOn, workerId);
    // A task of the main thread runs at once: nothing to wake.
    queue.runOnMainThread([] {});
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace zuva::serial
