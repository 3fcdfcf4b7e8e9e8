#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording/Severity.h"

#include "display/viewer/ViewerFile.h"

namespace zuva::display::viewer {

// One block of samples read for the viewer, on the timeline (seconds after the
// origin's midnight) and in nT as the viewer stores them (floats), with the load's
// progress in percent.
struct LoadedBlock {
    std::vector<double> seconds;
    std::vector<float> bx, by, bz;
    int percent = 0;
};

// Reads the records of the viewer's files on a thread of its own and hands them
// to the main thread block by block. At most kBlocksInFlight blocks wait for the
// main thread at any time, so a slow main thread never makes a whole file pile up
// in memory. cancel() (a new load, a run's start, closing, SIGTERM) ends the thread
// within one block and drops what is still queued: nothing of a cancelled load
// reaches the listener.
class ViewerLoader {
public:
    static constexpr int kBlocksInFlight = 8;
    // Samples per block (64 s at 256 Hz): few enough hand-overs to the main thread
    // that they cost nothing beside the samples, small enough that a cancel or a
    // progress step comes within a moment.
    static constexpr std::size_t kSamplesPerBlock = 16384;

    // Runs a task on the main thread later, in order (the window: a queued call).
    using Post = std::function<void(std::function<void()>)>;

    struct Listener {
        // A block for the viewer (main thread).
        std::function<void(const LoadedBlock&)> block;
        // The load has ended; failure names the files that could not be read ("" for none).
        std::function<void(const std::string& failure)> finished;
        // A line of the record reader for the event log (main thread).
        std::function<void(const std::string&, recording::Severity)> log;
    };

    ViewerLoader(Post post, Listener listener);
    ~ViewerLoader();
    ViewerLoader(const ViewerLoader&) = delete;
    ViewerLoader& operator=(const ViewerLoader&) = delete;

    // The samples the whole records of `files` hold, from each file's size and
    // header (0 for a file that cannot be read): room to reserve before a load.
    static std::uint64_t expectedSamples(const std::vector<ViewerFile>& files);

    // Cancels a load in progress, then reads `files` in their order.
    void start(std::vector<ViewerFile> files);
    // Ends the load in progress; returns once its thread has ended.
    void cancel();
    // True from start() until the finished call (or cancel()).
    bool loading() const;
    // Blocks read but not yet taken by the main thread.
    int blocksInFlight() const;

private:
    struct Shared;
    void run(std::vector<ViewerFile> files, std::uint64_t generation);

    Post post_;
    Listener listener_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace zuva::display::viewer
