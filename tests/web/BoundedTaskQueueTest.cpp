#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "web/BoundedTaskQueue.h"
#include "WebClient.h"

namespace zuva::web {
namespace {

using testing::eventually;
using Time = std::chrono::steady_clock::time_point;

// One worker, room for one waiting job, a clock the test moves and the log lines kept.
struct Queue {
    std::mutex mutex;
    std::vector<std::string> lines;
    Time now = Time{} + std::chrono::hours(1);
    std::atomic<bool> stopping{false};
    BoundedTaskQueue queue{1, 1,
                           [this](const std::string& l) {
                               std::lock_guard<std::mutex> lock(mutex);
                               lines.push_back(l);
                           },
                           [this] { return stopping.load(); },
                           [this] {
                               std::lock_guard<std::mutex> lock(mutex);
                               return now;
                           }};
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    void advance(std::chrono::seconds s) {
        std::lock_guard<std::mutex> lock(mutex);
        now += s;
    }
    // A busy spell: the worker held, one job waiting, `more` jobs that find no room (each
    // enqueued from a thread of its own, as the accepting thread would wait), then all let go.
    void spell(int more, std::chrono::seconds lasting) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> ran{0};
        queue.enqueue([released, &ran] {
            released.wait();
            ++ran;
        });
        ASSERT_TRUE(eventually([&] { return queue.waiting() == 0; }));  // the worker holds it
        queue.enqueue([&ran] { ++ran; });
        const auto waitedBefore = queue.waited();
        std::vector<std::future<void>> blocked;
        for (int i = 0; i < more; ++i) {
            blocked.push_back(std::async(std::launch::async, [this, &ran] { queue.enqueue([&ran] { ++ran; }); }));
            ASSERT_TRUE(eventually([&] { return queue.waited() == waitedBefore + static_cast<std::uint64_t>(i) + 1; }));
        }
        // The accepting threads wait while the queue is full.
        for (auto& b : blocked) EXPECT_EQ(b.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        advance(lasting);
        release.set_value();
        for (auto& b : blocked) b.wait();
        ASSERT_TRUE(eventually([&] { return ran == 2 + more; }));
    }
};

TEST(BoundedTaskQueueTest, AFullQueueMakesTheAcceptingThreadWaitAndEachSpellIsSaidOnce) {
    Queue q;
    q.spell(3, std::chrono::seconds(4));
    EXPECT_EQ(q.log(), (std::vector<std::string>{
                           "All 1 workers are busy and 1 connections wait for one; further connections wait in the system's backlog",
                           "Workers free again: 3 connections waited for room in the queue (the last busy spell took 4 s)"}));
    // A spell soon after is only counted; the next one after a quiet minute says it all.
    q.advance(std::chrono::seconds(10));
    q.spell(2, std::chrono::seconds(1));
    EXPECT_EQ(q.log().size(), 2u);
    q.advance(std::chrono::seconds(61));
    q.spell(1, std::chrono::seconds(2));
    const auto log = q.log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], log[0]);
    EXPECT_EQ(log[3], "Workers free again: 3 connections waited for room in the queue (the last busy spell took 2 s)");
    EXPECT_EQ(q.queue.waited(), 6u);
}

TEST(BoundedTaskQueueTest, AStoppingServerLetsTheWaitingConnectionIn) {
    Queue q;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    q.queue.enqueue([released] { released.wait(); });
    ASSERT_TRUE(eventually([&] { return q.queue.waiting() == 0; }));
    q.queue.enqueue([&ran] { ++ran; });
    auto blocked = std::async(std::launch::async, [&] { q.queue.enqueue([&ran] { ++ran; }); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    q.stopping = true;
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    release.set_value();
    q.queue.shutdown();  // runs what was queued before the workers end
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace zuva::web
