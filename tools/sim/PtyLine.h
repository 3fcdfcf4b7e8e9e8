#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/sim/Instrument.h"

namespace zuva::sim {

// The instrument's end of the line: the master side of a pseudo-terminal, written
// without ever blocking. Frames wait in a bounded queue while the reader is slow;
// a frame that does not fit is dropped (and counted as an overflow), as on a line
// nobody keeps up with. While no one holds the slave open, frames are dropped and
// the queue emptied.
class PtyLine {
public:
    using SentHook = std::function<void(const FrameBytes&)>;

    // Opens the pseudo-terminal with a raw line. Throws std::system_error.
    // preferredSlave: when set, the line is put back on that pseudo-terminal if it is
    // free (as a USB adapter plugged in again is the same device); otherwise any.
    explicit PtyLine(std::size_t queueLimitBytes, const std::string& preferredSlave = {});
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Someone holds the slave side open.
    bool hasReader() const;
    // Reads the control bytes waiting (none without a reader).
    std::vector<std::uint8_t> readControl();
    // False when the frame was dropped: no reader, or the queue is full.
    bool enqueue(FrameBytes frame);
    // Writes as much of the queue as the pty takes; sent is called for each frame written whole.
    void flush(const SentHook& sent);
    bool pending() const { return !queue_.empty(); }
    // Bytes of the front frame written already (the frame is not sent whole yet).
    std::size_t partialBytes() const { return frontOffset_; }

    // Every frame dropped, for whatever reason.
    std::uint64_t dropped() const { return dropped_; }
    // The frames dropped because the reader was there but fell too far behind.
    std::uint64_t overflowed() const { return overflowed_; }
    std::uint64_t sent() const { return sent_; }

private:
    int master_ = -1;
    std::string slavePath_;
    std::size_t limit_;
    std::deque<FrameBytes> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t frontOffset_ = 0;  // bytes of the front frame already written
    std::uint64_t dropped_ = 0;
    std::uint64_t overflowed_ = 0;
    std::uint64_t sent_ = 0;
};

}  // namespace zuva::sim
