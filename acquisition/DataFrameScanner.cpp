/*
 * Holds the scanner's non-template helpers: the frame check, the two resets of the stream
 * position, stray-byte accounting, the comparison with the reference, and the ring of unconfirmed
 * candidates that step() consults while hunting.
 */
#include "acquisition/DataFrameScanner.h"

#include <cstring>

namespace zuva::acquisition {

namespace {
constexpr std::size_t kIndexOffset = 8;  // SampleIndex, byte 9
}  // namespace

bool DataFrameScanner::checksOut(const std::uint8_t* frame) {
    if (frame[0] != kDataFrameSync) return false;
    unsigned sum = 0;
    // The checksum is the low byte of the sum of bytes 1 to 17. For example, a sum of 0x1A3 must
    // match a last byte of 0xA3.
    for (std::size_t i = 1; i + 1 < kDataFrameSize; ++i) sum += frame[i];
    return static_cast<std::uint8_t>(sum) == frame[kDataFrameSize - 1];
}

void DataFrameScanner::restart() {
    // Held bytes are skipped without being settled, and unlike breakInStream() the reference is
    // dropped.
    pos_ += len_;
    len_ = 0;
    lastEnd_ = pos_;
    hunting_ = true;
    reference_.reset();
    suspect_ = Suspect::None;
    candidateCount_ = 0;
    leadIn_ = true;
    leadInBase_ = settled_;
}

void DataFrameScanner::breakInStream() {
    // This is settled before pos_ and lastEnd_ move, because unsettled() is computed from their
    // distance and is zero after the reset.
    settled_ += unsettled();
    pos_ += len_;
    len_ = 0;
    lastEnd_ = pos_;
    hunting_ = true;
    suspect_ = Suspect::None;
    candidateCount_ = 0;
    leadIn_ = true;
    leadInBase_ = settled_;
}

std::uint64_t DataFrameScanner::strayBytes() const {
    const std::uint64_t all = skippedBytes();
    // A lead-in shorter than a frame is still to be forgiven.
    if (leadIn_ && all - leadInBase_ < kDataFrameSize) return leadInBase_ - silent_;
    return all - silent_;
}

void DataFrameScanner::drop(std::size_t n) {
    if (n == 0) return;
    n = std::min(n, len_);
    // memmove is used because source and destination overlap within held_.
    std::memmove(held_.data(), held_.data() + n, len_ - n);
    len_ -= n;
    pos_ += n;
}

std::optional<std::int64_t> DataFrameScanner::secondsOf(const std::uint8_t* stamp) {
    const auto s = readFrameStamp(std::span<const std::uint8_t, 6>(stamp, 6));
    if (!s) return std::nullopt;
    return stampSeconds(*s);
}

std::optional<std::int64_t> DataFrameScanner::inStep(const std::uint8_t* frame) const {
    if (!reference_ || !checksOut(frame)) return std::nullopt;
    // Most frames carry the reference's own second: no date arithmetic for them.
    if (std::equal(frame + 2, frame + 8, referenceStamp_.begin())) return reference_;
    const auto seconds = secondsOf(frame + 2);
    if (!seconds || !fitsReference(*seconds)) return std::nullopt;
    return seconds;
}

const DataFrameScanner::Candidate* DataFrameScanner::confirmedCandidate(const std::uint8_t* frame, std::uint64_t at,
                                                                       std::int64_t seconds) const {
    for (std::size_t n = 0; n < candidateCount_; ++n) {
        const Candidate& c = candidates_[n];
        if (c.at + kDataFrameSize > at) continue;  // overlaps this frame: not both can be real
        const std::int64_t apart = seconds - c.seconds;
        // The first match in array order wins. For example, a candidate at second 50 with
        // SampleIndex 3 is confirmed by a frame at second 50 with index 4 or at second 51, but not
        // by one at second 52.
        if ((apart == 0 && frame[kIndexOffset] > c.bytes[kIndexOffset]) || apart == 1) return &c;
    }
    return nullptr;
}

void DataFrameScanner::addCandidate(const std::uint8_t* frame, std::uint64_t at, std::int64_t seconds) {
    // The oldest candidate gives way to the newest.
    if (candidateCount_ == 0) nextCandidate_ = 0;
    Candidate& c = candidates_[nextCandidate_];
    nextCandidate_ = (nextCandidate_ + 1) % kCandidates;
    candidateCount_ = std::min(candidateCount_ + 1, kCandidates);
    std::copy_n(frame, kDataFrameSize, c.bytes.begin());
    c.at = at;
    c.seconds = seconds;
}

}  // namespace zuva::acquisition
