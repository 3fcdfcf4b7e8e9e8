#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "acquisition/FrameEncoder.h"
#include "acquisition/FrameStamp.h"

namespace zuva::acquisition {

// Cuts the byte stream of a run into DataFrames and finds its way back after bad
// bytes without losing a good frame, whatever the bytes between frames are.
//
// The reference is the date and time of the last frame taken; only a frame with a
// real date and time ever becomes it.
//
// In step, the 19 bytes after the last frame taken are the next frame: taken when
// sync byte and checksum are right and its time fits the reference (within
// kPlausibleSeconds). Otherwise those 19 bytes are kept aside as a suspect and the
// scanner hunts from their second byte: it looks for a 0xC1 anywhere in the bytes
// that follow, across batches, and at each one where a whole frame checks out:
//   - a frame whose date or time cannot be real is passed over;
//   - a frame whose time fits the reference is taken;
//   - a frame that does not fit (or with no reference, after Start or a gap of the
//     port) is taken together with an earlier candidate that it follows (the same
//     second with a higher SampleIndex, or the next second), and that pair is the
//     new reference; without such a candidate it becomes one itself. Stray bytes
//     may lie between the two, so a flood of them after every frame cannot keep
//     the reference from being found again.
// When a frame is taken, what lay between it and the frame before is settled: when
// the suspect was followed right behind it (exactly 19 bytes, or a multiple of 19)
// it was a damaged frame and is reported once (BadSync, BadChecksum; one that
// checks out but has no real time is handed on for the decoder to refuse; one with
// a real time that fits nothing is OutOfTime); every other byte in between was
// passed over and is counted.
//
// A pure state machine: no logging and no side effects outside itself.
class DataFrameScanner {
public:
    enum class Outcome { Frame, BadSync, BadChecksum, OutOfTime };

    DataFrameScanner() = default;

    // Takes all of `bytes`; calls onFrame(Outcome, std::span<const std::uint8_t, 19>)
    // for each frame taken or reported, in stream order.
    template <typename OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    // Drops the partial frame, every byte held and the reference; hunts for the
    // next frame with no time to compare with (Start, the port back after a gap).
    // Bytes passed over before the first frame after it are not counted as stray
    // when they are fewer than one frame (what is left of a frame cut at the start).
    void restart();
    // The bytes before and after this point do not join (bytes were lost in
    // between): what is held is dropped (not counted: the loss is reported where it
    // happened) and the scanner hunts, still comparing times with the reference; the
    // rest of a cut frame after it is passed over as silently as after restart().
    void breakInStream();

    bool hunting() const { return hunting_; }
    // Bytes held for the next frame (0 .. 18).
    std::size_t stored() const { return len_; }
    // Bytes passed over, since construction: those settled by a frame taken, and
    // those of a search still going on that can no longer belong to a frame. Never
    // decreases except at restart().
    std::uint64_t skippedBytes() const { return settled_ + unsettled(); }
    // The part of skippedBytes() that reception reports: all but a short lead-in
    // before the first frame after restart().
    std::uint64_t strayBytes() const;
    // Frames handed on as Frame, since construction.
    std::uint64_t framesTaken() const { return taken_; }

    // Whether 19 bytes form a frame with the right sync byte and checksum.
    static bool checksOut(const std::uint8_t* frame);

    // Two good frames this far apart in time (seconds) still count as neighbours.
    static constexpr std::int64_t kPlausibleSeconds = 2;
    // Frames that check out and have a real time but fit no reference, kept while
    // hunting for the frame that confirms one of them.
    static constexpr std::size_t kCandidates = 4;

private:
    // What the 19 bytes after the last frame taken turned out to be.
    enum class Suspect { None, BadSync, BadChecksum, NoTime, NoFit };

    struct Candidate {
        std::array<std::uint8_t, kDataFrameSize> bytes{};
        std::uint64_t at = 0;     // stream position of its first byte
        std::int64_t seconds = 0;  // its time
    };

    // One step over the bytes held; false when more bytes are needed first.
    template <typename OnFrame>
    bool step(OnFrame& onFrame);
    void drop(std::size_t n);
    // Settles the bytes from the end of the last frame taken up to `at`, where a
    // frame is taken, and reports the suspect when it was a damaged frame.
    template <typename OnFrame>
    void settleUpTo(std::uint64_t at, OnFrame& onFrame);
    // Hands on the frame `frame` at stream position `at` and makes it the reference.
    template <typename OnFrame>
    void take(const std::uint8_t* frame, std::uint64_t at, std::int64_t seconds, OnFrame& onFrame);
    // Takes the frame at the front of what is held and steps on in step behind it.
    template <typename OnFrame>
    void takeFront(std::int64_t seconds, OnFrame& onFrame);

    // The time of six BCD stamp bytes, if they are a real date and time.
    static std::optional<std::int64_t> secondsOf(const std::uint8_t* stamp);
    bool fitsReference(std::int64_t seconds) const {
        return reference_ && *reference_ - kPlausibleSeconds <= seconds && seconds <= *reference_ + kPlausibleSeconds;
    }
    // The seconds of a frame in step with the reference, if it is.
    std::optional<std::int64_t> inStep(const std::uint8_t* frame) const;
    // A candidate, ending before `at`, that the frame (of `seconds`) follows.
    const Candidate* confirmedCandidate(const std::uint8_t* frame, std::uint64_t at, std::int64_t seconds) const;
    void addCandidate(const std::uint8_t* frame, std::uint64_t at, std::int64_t seconds);
    // Bytes of the search going on that are counted before it ends: all but the last
    // kUnsettledRoom. At most one frame in that room is handed on or reported when
    // the search ends, so the count never has to go back; the room keeps a few
    // damaged frames in a row from being counted as stray bytes ahead of their report.
    static constexpr std::uint64_t kUnsettledRoom = 4 * kDataFrameSize;
    std::uint64_t unsettled() const {
        const std::uint64_t open = pos_ - lastEnd_;
        return hunting_ && open > kUnsettledRoom ? open - kUnsettledRoom : 0;
    }

    std::array<std::uint8_t, kDataFrameSize> held_{};
    std::size_t len_ = 0;
    bool hunting_ = true;
    std::uint64_t pos_ = 0;      // stream position of held_[0]
    std::uint64_t lastEnd_ = 0;  // stream position just behind the last frame taken or reported

    std::optional<std::int64_t> reference_;
    std::array<std::uint8_t, 6> referenceStamp_{};  // its stamp bytes, for the quick comparison in step

    Suspect suspect_ = Suspect::None;
    std::array<std::uint8_t, kDataFrameSize> suspectBytes_{};

    std::array<Candidate, kCandidates> candidates_{};
    std::size_t candidateCount_ = 0;
    std::size_t nextCandidate_ = 0;

    std::uint64_t settled_ = 0;
    std::uint64_t taken_ = 0;
    bool leadIn_ = true;            // no frame taken since restart()
    std::uint64_t leadInBase_ = 0;  // skippedBytes() at restart()
    std::uint64_t silent_ = 0;      // lead-in bytes never reported
};

template <typename OnFrame>
void DataFrameScanner::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    for (;;) {
        if (!hunting_ && len_ == 0) {
            // In step with whole frames in the input: checked in place, nothing copied.
            while (bytes.size() >= kDataFrameSize) {
                const auto seconds = inStep(bytes.data());
                if (!seconds) break;
                take(bytes.data(), pos_, *seconds, onFrame);
                pos_ += kDataFrameSize;
                bytes = bytes.subspan(kDataFrameSize);
            }
        }
        if (len_ < kDataFrameSize && !bytes.empty()) {
            const std::size_t take = std::min(kDataFrameSize - len_, bytes.size());
            std::copy_n(bytes.data(), take, held_.begin() + static_cast<std::ptrdiff_t>(len_));
            len_ += take;
            bytes = bytes.subspan(take);
        }
        if (!step(onFrame) && bytes.empty()) return;
    }
}

template <typename OnFrame>
bool DataFrameScanner::step(OnFrame& onFrame) {
    if (!hunting_) {
        if (len_ < kDataFrameSize) return false;
        const std::uint8_t* front = held_.data();
        if (const auto seconds = inStep(front)) {
            takeFront(*seconds, onFrame);
            return true;
        }
        // Not the frame expected here: kept aside until the next frame taken shows
        // whether it was a damaged frame or stray bytes.
        std::copy_n(front, kDataFrameSize, suspectBytes_.begin());
        if (!checksOut(front)) {
            suspect_ = front[0] == kDataFrameSync ? Suspect::BadChecksum : Suspect::BadSync;
        } else if (const auto seconds = secondsOf(front + 2)) {
            suspect_ = Suspect::NoFit;
            addCandidate(front, pos_, *seconds);
        } else {
            suspect_ = Suspect::NoTime;
        }
        hunting_ = true;
        drop(1);
        return true;
    }
    // Hunting: the next sync byte.
    std::size_t at = 0;
    while (at < len_ && held_[at] != kDataFrameSync) ++at;
    drop(at);
    if (len_ < kDataFrameSize) return false;
    const std::uint8_t* front = held_.data();
    const auto seconds = checksOut(front) ? secondsOf(front + 2) : std::nullopt;
    if (!seconds) {
        // No frame here, or one whose date or time cannot be real: it never becomes
        // the reference.
        drop(1);
        return true;
    }
    if (fitsReference(*seconds)) {
        takeFront(*seconds, onFrame);
        return true;
    }
    if (const Candidate* c = confirmedCandidate(front, pos_, *seconds)) {
        const Candidate confirmed = *c;
        take(confirmed.bytes.data(), confirmed.at, confirmed.seconds, onFrame);
        takeFront(*seconds, onFrame);
        return true;
    }
    addCandidate(front, pos_, *seconds);
    drop(1);
    return true;
}

template <typename OnFrame>
void DataFrameScanner::settleUpTo(std::uint64_t at, OnFrame& onFrame) {
    const std::uint64_t between = at - lastEnd_;
    std::uint64_t passed = between;
    if (suspect_ != Suspect::None && between > 0 && between % kDataFrameSize == 0) {
        // The suspect had whole frames' room behind it: a damaged frame, reported
        // once; a second one behind it lies in the bytes passed over.
        const std::span<const std::uint8_t, kDataFrameSize> bytes(suspectBytes_.data(), kDataFrameSize);
        passed -= kDataFrameSize;
        switch (suspect_) {
            case Suspect::BadSync: onFrame(Outcome::BadSync, bytes); break;
            case Suspect::BadChecksum: onFrame(Outcome::BadChecksum, bytes); break;
            case Suspect::NoTime:
                ++taken_;
                onFrame(Outcome::Frame, bytes);  // the decoder refuses it with its own line
                break;
            case Suspect::NoFit: onFrame(Outcome::OutOfTime, bytes); break;
            case Suspect::None: break;
        }
    }
    settled_ += passed;
    suspect_ = Suspect::None;
}

template <typename OnFrame>
void DataFrameScanner::take(const std::uint8_t* frame, std::uint64_t at, std::int64_t seconds, OnFrame& onFrame) {
    if (at != lastEnd_) settleUpTo(at, onFrame);
    if (leadIn_) {
        leadIn_ = false;
        const std::uint64_t lead = settled_ - leadInBase_;
        if (lead < kDataFrameSize) silent_ += lead;
    }
    suspect_ = Suspect::None;
    candidateCount_ = 0;
    lastEnd_ = at + kDataFrameSize;
    reference_ = seconds;
    std::copy_n(frame + 2, 6, referenceStamp_.begin());
    ++taken_;
    onFrame(Outcome::Frame, std::span<const std::uint8_t, kDataFrameSize>(frame, kDataFrameSize));
}

template <typename OnFrame>
void DataFrameScanner::takeFront(std::int64_t seconds, OnFrame& onFrame) {
    hunting_ = false;
    take(held_.data(), pos_, seconds, onFrame);
    drop(kDataFrameSize);
}

}  // namespace zuva::acquisition
