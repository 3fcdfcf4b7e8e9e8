#include "display/viewer/ViewerLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "ViewerTestFiles.h"
#include "display/viewer/ViewerFileSet.h"
#include "fakes/RecordingLog.h"

namespace zuva::display::viewer {
namespace {

using namespace std::chrono_literals;

// The main thread's queue: the loader posts, the test runs what was posted.
class MainQueue {
public:
    ViewerLoader::Post post() {
        return [this](std::function<void()> task) {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    // Runs what is queued now; returns how many ran.
    int pump() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks) t();
        return static_cast<int>(tasks.size());
    }
    // Runs queued tasks until `done` holds (at most a minute).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (pump() == 0) std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

struct Received {
    std::vector<double> seconds;
    std::vector<float> bx;
    std::vector<int> percents;
    std::vector<std::string> finished;
    std::vector<std::string> log;

    ViewerLoader::Listener listener() {
        ViewerLoader::Listener l;
        l.block = [this](const LoadedBlock& b) {
            seconds.insert(seconds.end(), b.seconds.begin(), b.seconds.end());
            bx.insert(bx.end(), b.bx.begin(), b.bx.end());
            percents.push_back(b.percent);
        };
        l.finished = [this](const std::string& failure) { finished.push_back(failure); };
        l.log = [this](const std::string& line, recording::Severity) { log.push_back(line); };
        return l;
    }
};

std::vector<ViewerFile> openFiles(const std::vector<std::string>& names) {
    fakes::RecordingLog log;
    return ViewerFileSet(log).open(names, 1.0).files;
}

// Two days' files: every sample, in nT, on one timeline (the second day a day later),
// the progress rising to 100, then the end without failure.
TEST(ViewerLoaderTest, EverySampleOfEveryFileArrivesOnTheTimelineAndTheLoadEnds) {
    testing::Folder dir;
    const auto files = openFiles({testing::writeDataFile(dir.path, "20090820", 4, 2),
                                  testing::writeDataFile(dir.path, "20090819", 4, 2)});
    MainQueue main;
    Received got;
    ViewerLoader loader(main.post(), got.listener());
    loader.start(files);
    EXPECT_TRUE(loader.loading());
    ASSERT_TRUE(main.pumpUntil([&] { return !got.finished.empty(); }));
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(got.finished, (std::vector<std::string>{""}));
    const double t0 = 13 * 3600 + 45 * 60 + 1;
    EXPECT_EQ(got.seconds, (std::vector<double>{t0, t0 + 0.25, t0 + 0.5, t0 + 0.75, t0 + 1, t0 + 1.25, t0 + 1.5,
                                                t0 + 1.75, 86400 + t0, 86400 + t0 + 0.25, 86400 + t0 + 0.5,
                                                86400 + t0 + 0.75, 86400 + t0 + 1, 86400 + t0 + 1.25,
                                                86400 + t0 + 1.5, 86400 + t0 + 1.75}));
    // 6400 counts summed over 64 samples at 0.5 nT per bit: 50 nT, then + 0.5 nT per value.
    EXPECT_EQ(got.bx.front(), 50.0f);
    EXPECT_EQ(got.bx[5], 100.5f);
    ASSERT_FALSE(got.percents.empty());
    EXPECT_TRUE(std::is_sorted(got.percents.begin(), got.percents.end()));
    EXPECT_EQ(got.percents.back(), 100);
    EXPECT_EQ(loader.blocksInFlight(), 0);
}

// A main thread that takes nothing: the loader stops at kBlocksInFlight blocks and
// waits; cancel() ends it at once, and nothing of the cancelled load arrives later.
TEST(ViewerLoaderTest, AtMostEightBlocksWaitAndACancelledLoadDeliversNothingMore) {
    testing::Folder dir;
    // Three blocks more than may wait, at 256 Hz.
    const int seconds = static_cast<int>((ViewerLoader::kBlocksInFlight + 3) * ViewerLoader::kSamplesPerBlock / 256);
    const auto files = openFiles({testing::writeDataFile(dir.path, "20090819", 256, seconds)});
    MainQueue main;
    Received got;
    ViewerLoader loader(main.post(), got.listener());
    loader.start(files);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (loader.blocksInFlight() < ViewerLoader::kBlocksInFlight && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);  // it would go on now, if it did
    EXPECT_EQ(loader.blocksInFlight(), ViewerLoader::kBlocksInFlight);
    loader.cancel();
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(main.pump(), ViewerLoader::kBlocksInFlight);  // queued, and dropped
    EXPECT_TRUE(got.seconds.empty());
    EXPECT_TRUE(got.finished.empty());

    // A new load after it runs to its end.
    loader.start(openFiles({testing::writeDataFile(dir.path, "20090820")}));
    ASSERT_TRUE(main.pumpUntil([&] { return !got.finished.empty(); }));
    EXPECT_EQ(got.seconds.size(), 12u);
}

// A file that vanished between its header and its records is named at the end; the
// files after it are read all the same.
TEST(ViewerLoaderTest, AFileGoneBeforeItsRecordsIsNamedAndTheOthersLoad) {
    testing::Folder dir;
    const std::string gone = testing::writeDataFile(dir.path, "20090819");
    const auto files = openFiles({gone, testing::writeDataFile(dir.path, "20090820")});
    std::filesystem::remove(gone);
    MainQueue main;
    Received got;
    ViewerLoader loader(main.post(), got.listener());
    loader.start(files);
    ASSERT_TRUE(main.pumpUntil([&] { return !got.finished.empty(); }));
    ASSERT_EQ(got.finished.size(), 1u);
    EXPECT_NE(got.finished.front().find(gone), std::string::npos) << got.finished.front();
    EXPECT_EQ(got.seconds.size(), 12u);
    EXPECT_EQ(got.seconds.front(), 86400.0 + 13 * 3600 + 45 * 60 + 1);
}

// The room to reserve: the whole records of each file (a cut last record and a file
// gone since its header count nothing).
TEST(ViewerLoaderTest, ExpectedSamplesCountTheWholeRecordsOfTheFilesThere) {
    testing::Folder dir;
    const std::string cut = testing::writeDataFile(dir.path, "20090819", 256, 5);
    const std::string gone = testing::writeDataFile(dir.path, "20090820", 4, 9);
    const auto files = openFiles({cut, testing::writeDataFile(dir.path, "20090821", 4, 3), gone});
    ASSERT_EQ(files.size(), 3u);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 7);
    std::filesystem::remove(gone);
    EXPECT_EQ(ViewerLoader::expectedSamples(files), 4u * 256u + 3u * 4u);
    EXPECT_EQ(ViewerLoader::expectedSamples({}), 0u);
}

}  // namespace
}  // namespace zuva::display::viewer
