// File-writing jobs run one at a time on the writer's own thread; their results run on
// the owner's thread when it asks for them; the queue is bounded and the end bounded in time.
#include "recording/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/HeldGate.h"

namespace zuva::recording {
namespace {

using std::chrono::milliseconds;
// A generous bound for slow machines; the jobs here finish far sooner.
constexpr milliseconds kWait{30000};

TEST(BackgroundWriter, RunsJobsInTurnOffTheCallersThreadAndTheirResultsOnItWhenAsked) {
    BackgroundWriter writer(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::thread::id> jobThreads;
    std::atomic<int> running{0};
    // If two jobs ever ran together, running would reach 2 during the 5 ms sleep and be recorded
    // here.
    std::atomic<int> mostAtOnce{0};
    std::vector<std::string> results;  // touched on the caller's thread only
    std::vector<std::thread::id> resultThreads;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.submit([&, i](const std::atomic<bool>&) {
            const int now = ++running;
            if (now > mostAtOnce) mostAtOnce = now;
            std::this_thread::sleep_for(milliseconds(5));  // room for an overlap, were there one
            {
                std::lock_guard<std::mutex> lock(mutex);
                jobThreads.push_back(std::this_thread::get_id());
            }
            --running;
            // A Result holds a callable that runs later on whichever thread delivers results.
            return BackgroundWriter::Result([&, i] {
                results.push_back("job " + std::to_string(i));
                resultThreads.push_back(std::this_thread::get_id());
            });
        }));
    }
    // wait itself runs the finished results on this thread: results are filled without a call to
    // deliver.
    ASSERT_TRUE(writer.wait(kWait));
    EXPECT_EQ(writer.pending(), 0u);
    EXPECT_EQ(mostAtOnce.load(), 1);
    ASSERT_EQ(jobThreads.size(), 3u);
    for (const auto& id : jobThreads) EXPECT_NE(id, caller);
    EXPECT_EQ(results, (std::vector<std::string>{"job 0", "job 1", "job 2"}));
    for (const auto& id : resultThreads) EXPECT_EQ(id, caller);
    // Delivered once only.
    EXPECT_EQ(writer.deliver(), 0u);
}

TEST(BackgroundWriter, ResultsWaitForDeliverAndAThrowingJobDoesNotStopTheNext) {
    BackgroundWriter writer(4);
    fakes::HeldGate gate;
    int delivered = 0;
    // The throw is caught on the writer's thread. It still counts as a delivered result, hence 2
    // below with only one callable.
    ASSERT_TRUE(writer.submit([](const std::atomic<bool>&) -> BackgroundWriter::Result {
        throw std::runtime_error("broken");
    }));
    ASSERT_TRUE(writer.submit([&](const std::atomic<bool>&) {
        gate.pass();
        return BackgroundWriter::Result([&] { ++delivered; });
    }));
    ASSERT_TRUE(gate.awaitArrivals());
    // The thrown job is done. The held job still counts as pending while it runs.
    EXPECT_EQ(writer.pending(), 1u);
    gate.open();
    // Polls in 1 ms steps for up to 30 s until the held job has ended.
    for (int i = 0; i < 30000 && writer.pending() > 0; ++i) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(writer.pending(), 0u);
    EXPECT_EQ(delivered, 0);  // done, but not delivered until asked
    EXPECT_EQ(writer.deliver(), 2u);
    EXPECT_EQ(delivered, 1);
}

TEST(BackgroundWriter, RefusesJobsBeyondItsQueue) {
    // Capacity 2 limits waiting jobs only. The running one is out of the queue, so pending reaches
    // 3 while a fourth submission is refused.
    BackgroundWriter writer(2);
    fakes::HeldGate gate;
    const auto held = [&](const std::atomic<bool>&) {
        gate.pass();
        return BackgroundWriter::Result();
    };
    ASSERT_TRUE(writer.submit(held));
    ASSERT_TRUE(gate.awaitArrivals());  // running: out of the queue
    EXPECT_TRUE(writer.submit(held));
    EXPECT_TRUE(writer.submit(held));
    EXPECT_FALSE(writer.submit(held));
    EXPECT_EQ(writer.pending(), 3u);
    gate.open();
    EXPECT_TRUE(writer.wait(kWait));
    // Exactly 3 arrivals: the refused job never ran.
    EXPECT_EQ(gate.arrived(), 3);
    EXPECT_TRUE(writer.submit(held));
    EXPECT_TRUE(writer.wait(kWait));
}

TEST(BackgroundWriter, AnEndOutOfTimeDropsWhatHasNotBegunAndTellsTheRunningJobToStop) {
    fakes::HeldGate gate;
    std::atomic<bool> sawStop{false};
    std::atomic<int> laterJobs{0};
    {
        BackgroundWriter writer(4);
        ASSERT_TRUE(writer.submit([&](const std::atomic<bool>& stopping) {
            gate.pass();
            sawStop = stopping.load();
            return BackgroundWriter::Result();
        }));
        ASSERT_TRUE(writer.submit([&](const std::atomic<bool>&) {
            ++laterJobs;
            return BackgroundWriter::Result();
        }));
        ASSERT_TRUE(gate.awaitArrivals());
        // After 20 ms with the job still held, finish gives up. It drops the queued job, raises
        // the stopping flag, and refuses further jobs.
        EXPECT_FALSE(writer.finish(milliseconds(20)));
        EXPECT_FALSE(writer.submit([&](const std::atomic<bool>&) {
            ++laterJobs;
            return BackgroundWriter::Result();
        }));
        gate.open();
    }  // the writer's end waits for the running job
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(laterJobs.load(), 0);
}

TEST(BackgroundWriter, AnEndInTimeDeliversEverything) {
    BackgroundWriter writer(4);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.submit([&, i](const std::atomic<bool>& stopping) {
            EXPECT_FALSE(stopping.load());
            return BackgroundWriter::Result([&, i] { order.push_back(i); });
        }));
    // A finish in time runs every job without the stopping flag and delivers their results in
    // submission order.
    EXPECT_TRUE(writer.finish(kWait));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace zuva::recording
