/*
 * Reads the viewer's records on a worker thread and hands the samples to the main thread through
 * Post. start cancels any earlier load, raises a generation counter and launches run. run reads
 * each file into a consumer that turns each record block into a LoadedBlock, posts it, and at the
 * end posts the finished call. The state both threads share sits behind a shared_ptr that every
 * posted task holds. Each task compares its generation with the current one and does nothing once
 * a cancel or a newer start has moved it on, while inFlight and the condition variable cap how
 * many blocks wait for the main thread.
 */
#include "display/viewer/ViewerLoader.h"

#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <mutex>
#include <utility>

#include "recording/DataRecordReader.h"
#include "recording/LogSink.h"
#include "recording/RecordBlockConsumer.h"
#include "recording/SecondRecordEncoder.h"

namespace zuva::display::viewer {

// mutex guards cancel, inFlight and spare. generation and loading are atomics, read without the
// lock by posted tasks and by loading().
struct ViewerLoader::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancel = false;
    // Counts blocks that have been posted but not yet taken by the main thread. The worker waits
    // while this count equals kBlocksInFlight.
    int inFlight = 0;
    // The load whose blocks the main thread takes; blocks of an older one are dropped.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> loading{false};
    // Blocks the main thread has taken, kept for the next ones: a day's load then
    // reuses a few buffers instead of allocating (and faulting in) hundreds.
    std::vector<std::shared_ptr<LoadedBlock>> spare;
};

namespace {

// The reader's log lines, handed to the main thread.
class PostingLog final : public recording::LogSink {
public:
    explicit PostingLog(std::function<void(const std::string&, recording::Severity)> forward)
        : forward_(std::move(forward)) {}
    void addlogfile(const std::string& message, recording::Severity severity) override { forward_(message, severity); }

private:
    std::function<void(const std::string&, recording::Severity)> forward_;
};

}  // namespace

ViewerLoader::ViewerLoader(Post post, Listener listener)
    : post_(std::move(post)), listener_(std::move(listener)), shared_(std::make_shared<Shared>()) {}

// Joins the worker before the members go; destroying a std::thread that is still joinable would
// end the program.
ViewerLoader::~ViewerLoader() { cancel(); }

bool ViewerLoader::loading() const { return shared_->loading.load(); }

int ViewerLoader::blocksInFlight() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->inFlight;
}

void ViewerLoader::cancel() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->cancel = true;
        // Raising the generation before the join makes every task still queued for the main
        // thread, blocks and finished alike, find a different value and drop itself.
        ++shared_->generation;  // what is still queued is dropped
    }
    // Wakes a worker waiting for room, so it sees cancel and returns false. The join below runs
    // without the lock, because the worker needs the mutex to see cancel.
    shared_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(shared_->mutex);
    // No worker is left now. inFlight goes back to 0 because the dropped block tasks never lower
    // it, and loading is cleared because the dropped finished task never will be.
    shared_->cancel = false;
    shared_->inFlight = 0;
    shared_->loading = false;
}

std::uint64_t ViewerLoader::expectedSamples(const std::vector<ViewerFile>& files) {
    std::uint64_t samples = 0;
    for (const ViewerFile& file : files) {
        const std::int32_t rate = file.header.FileSamplingRate;
        // Files with a rate outside 1..kMaxTriplesPerRecord, with an unreadable size, or with no
        // bytes past the header add nothing.
        if (rate <= 0 || rate > static_cast<std::int32_t>(recording::kMaxTriplesPerRecord)) continue;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file.path, error);
        const auto headerLength = static_cast<std::uintmax_t>(std::max(file.header.HeaderLength, 0));
        if (error || size <= headerLength) continue;
        const std::size_t recordSize = recording::SecondRecordEncoder::recordSize(static_cast<std::size_t>(rate));
        // Only whole records count. At 256 Hz, a file holding the header, 3 records and 10 extra
        // bytes gives 3 * 256 = 768 samples.
        samples += (size - headerLength) / recordSize * static_cast<std::uint64_t>(rate);
    }
    return samples;
}

void ViewerLoader::start(std::vector<ViewerFile> files) {
    cancel();
    // cancel has already raised the generation; raising it again gives this load its own value.
    // loading is set before the thread exists, so loading() is true at once.
    const std::uint64_t generation = ++shared_->generation;
    shared_->loading = true;
    thread_ = std::thread([this, files = std::move(files), generation]() mutable { run(std::move(files), generation); });
}

void ViewerLoader::run(std::vector<ViewerFile> files, std::uint64_t generation) {
    // Local copies let the posted tasks own their shared pointer and listener instead of reaching
    // into the loader.
    const std::shared_ptr<Shared> shared = shared_;
    const Post post = post_;
    const Listener listener = listener_;
    // The outer lambda captures run's locals by reference, which is sound because log is used only
    // within run. The posted task captures by value and drops lines from a stale generation.
    PostingLog log([&](const std::string& line, recording::Severity severity) {
        post([shared, listener, generation, line, severity] {
            if (shared->generation == generation && listener.log) listener.log(line, severity);
        });
    });
    struct Consumer final : recording::RecordBlockConsumer {
        std::shared_ptr<Shared> shared;
        Post post;
        Listener listener;
        std::uint64_t generation = 0;
        double offsetSeconds = 0.0;
        int fileIndex = 0;
        int fileCount = 1;
        bool consumeBlock(const recording::RecordBlock& block) override {
            std::shared_ptr<LoadedBlock> copy;
            {
                std::unique_lock lock(shared->mutex);
                // This wait is the back-pressure: the worker sleeps while kBlocksInFlight blocks
                // wait, and wakes when one is taken or on cancel. Returning false asks the reader
                // to stop.
                shared->changed.wait(lock, [&] { return shared->cancel || shared->inFlight < kBlocksInFlight; });
                if (shared->cancel) return false;
                ++shared->inFlight;
                // A reused buffer keeps its capacity through the resizes below, so blocks of the
                // same size allocate nothing.
                if (!shared->spare.empty()) {
                    copy = std::move(shared->spare.back());
                    shared->spare.pop_back();
                }
            }
            if (!copy) copy = std::make_shared<LoadedBlock>();
            // One pass: the times onto the timeline, the values to the floats the
            // viewer keeps (it stores them as they come, without converting again).
            const std::size_t n = block.timeOfDay.size();
            copy->seconds.resize(n);
            copy->bx.resize(n);
            copy->by.resize(n);
            copy->bz.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // With offsetSeconds 86400, a sample at 10.5 s lands at 86410.5 on the timeline.
                copy->seconds[i] = block.timeOfDay[i] + offsetSeconds;
                copy->bx[i] = static_cast<float>(block.bx[i]);
                copy->by[i] = static_cast<float>(block.by[i]);
                copy->bz[i] = static_cast<float>(block.bz[i]);
            }
            // Progress over all files: the second of four files (index 1) at 50 % gives (100 + 50)
            // / 4 = 37 in integer division.
            copy->percent = (fileIndex * 100 + block.progressPercent()) / fileCount;
            // On the main thread: gives the block to the listener, frees one slot, returns the
            // buffer to spare (at most kBlocksInFlight kept) and wakes the worker. The buffer is
            // then reused, so the listener must not keep a reference to the block after the call.
            post([s = shared, l = listener, copy, g = generation] {
                if (s->generation != g) return;
                if (l.block) l.block(*copy);
                {
                    const std::lock_guard lock(s->mutex);
                    if (s->inFlight > 0) --s->inFlight;
                    if (s->spare.size() < static_cast<std::size_t>(kBlocksInFlight)) s->spare.push_back(copy);
                }
                s->changed.notify_all();
            });
            return true;
        }
    } consumer;
    consumer.shared = shared;
    consumer.post = post;
    consumer.listener = listener;
    consumer.generation = generation;
    // With no files the loop is skipped, so the percent is never computed and only finished is
    // posted.
    consumer.fileCount = static_cast<int>(files.size());

    std::string failure;
    for (std::size_t i = 0; i < files.size(); ++i) {
        {
            const std::lock_guard lock(shared->mutex);
            // Checked between files, so a cancel that comes between two files ends the run before
            // the next one is opened.
            if (shared->cancel) return;
        }
        consumer.fileIndex = static_cast<int>(i);
        consumer.offsetSeconds = files[i].offsetSeconds;
        try {
            recording::DataRecordReader reader(log, kSamplesPerBlock);
            const auto result = reader.read(files[i].path, files[i].header, consumer);
            // A stopped read ends the run with no finished call, as a cancel between files does;
            // cancel() itself then clears loading.
            if (result.status == recording::RecordReadResult::Status::Stopped) return;
            if (result.status == recording::RecordReadResult::Status::FileNotFound) {
                // Failures collect into one "; "-separated text, and the remaining files are still
                // read.
                failure += (failure.empty() ? "" : "; ") + result.message;
            }
        } catch (const std::exception& e) {
            failure += (failure.empty() ? "" : "; ") + files[i].path + ": " + e.what();
        }
    }
    // Post runs tasks in order, so the listener sees every block of this load before finished, and
    // loading is cleared on the main thread.
    post([shared, listener, generation, failure] {
        if (shared->generation != generation) return;
        shared->loading = false;
        if (listener.finished) listener.finished(failure);
    });
}

}  // namespace zuva::display::viewer
