/*
 * Simulates the unit's side of the serial line. Control bytes set its state, and for each 1/256 s
 * slice it encodes a data frame of FieldModel counts with the unit's date and status byte. A
 * control byte with both the transmit and position bits is answered with a position frame. Data
 * frames stream only while transmit is set and position is clear. SimOptions add faults counted
 * over data frames: lost ends of seconds, dropped frames, stray bytes, impossible dates and broken
 * checksums, with the same pattern on every run.
 */
#include "tools/sim/Instrument.h"

#include "tools/sim/FieldModel.h"

namespace zuva::sim {

namespace {
constexpr std::uint8_t kTransmit = 0x80;
constexpr std::uint8_t kPositionKind = 0x10;
constexpr std::uint8_t kCalibrationOff = 0x04;
constexpr std::uint8_t kGainBits = 0x03;
constexpr std::uint8_t kGpsBit = 0x08;
}  // namespace

Instrument::Instrument(const SimOptions& options, acquisition::FrameDateTime start)
    : options_(options), clock_(start) {}

bool Instrument::streaming() const {
    return !options_.silent && (control_ & kTransmit) != 0 && (control_ & kPositionKind) == 0;
}

bool Instrument::gpsAvailable(std::int64_t slice) const {
    bool available = options_.gpsAvailable;
    // With gpsToggleEvery N, availability flips every N seconds. With N = 10, seconds 10 to 19
    // have the opposite of gpsAvailable.
    if (options_.gpsToggleEvery > 0 && (slice / 256 / options_.gpsToggleEvery) % 2 == 1) available = !available;
    return available;
}

std::uint8_t Instrument::statusByte(std::int64_t slice) const {
    // The gain bits come from the last control byte, and the GPS bit follows gpsAvailable for this
    // slice.
    return static_cast<std::uint8_t>((control_ & kGainBits) | (gpsAvailable(slice) ? kGpsBit : 0));
}

void Instrument::onControlByte(std::uint8_t byte, std::int64_t slice, std::vector<FrameBytes>& out) {
    control_ = byte;
    if (options_.silent) return;
    if ((byte & kTransmit) && (byte & kPositionKind)) {
        const auto f = acquisition::encodePositionFrame(clock_.at(slice / 256), statusByte(slice), options_.latitude,
                                                        options_.longitude, options_.altitude);
        out.emplace_back(f.begin(), f.end());
    }
}

bool Instrument::junkTime(std::int64_t slice) const {
    // Counts seconds since the first streamed slice. Junk begins at junkAt and lasts junkFor
    // seconds, or to the end when junkFor is 0 or less.
    const double at = static_cast<double>(slice - firstSlice_) / 256.0;
    if (at < options_.junkAt) return false;
    return options_.junkFor <= 0 || at < options_.junkAt + options_.junkFor;
}

FrameBytes Instrument::strayBytes() {
    if (options_.junkBytes <= 0) {
        // One to three fixed bytes; the sync byte among them leads nowhere, since
        // the bytes behind it are no date.
        static constexpr std::uint8_t kStray[] = {0xC1, 0xFF, 0x55};
        // The count cycles with each junkEvery-th frame: with junkEvery 5, frames 5, 10 and 15
        // give 2, 3 and 1 bytes.
        const std::size_t count = 1 + (dataFrames_ / static_cast<std::uint64_t>(options_.junkEvery)) % 3;
        return FrameBytes(kStray, kStray + count);
    }
    FrameBytes bytes(static_cast<std::size_t>(options_.junkBytes));
    for (auto& b : bytes) {
        // xorshift64: the same flood on every run.
        strayState_ ^= strayState_ << 13;
        strayState_ ^= strayState_ >> 7;
        strayState_ ^= strayState_ << 17;
        // About a quarter of the bytes are the data-frame sync byte, picked by higher bits of the
        // state.
        b = (strayState_ >> 32) % 4 == 0 ? acquisition::kDataFrameSync : static_cast<std::uint8_t>(strayState_);
    }
    return bytes;
}

FrameBytes Instrument::impossibleDate(const acquisition::DataFrame& frame) {
    FrameBytes f(frame.begin(), frame.end());
    // Each bad frame gets the next of four kinds of bad date field.
    switch (badDates_++ % 4) {
        case 0: f[3] = 0x13; break;  // month 13
        case 1: f[4] = 0x32; break;  // day 32
        case 2: f[5] = 0x24; break;  // hour 24
        default: f[6] = 0x5A; break; // minute "5A": no decimal digit
    }
    acquisition::sealFrame(f);
    return f;
}

void Instrument::onSlice(std::int64_t slice, std::vector<FrameBytes>& out) {
    if (!streaming()) return;
    // firstSlice_ is the first streamed slice, the point junkAt is counted from.
    if (firstSlice_ < 0) firstSlice_ = slice;
    const std::int64_t second = slice / 256;
    const auto index = static_cast<int>(slice % 256);
    // With loseEndEvery N, every N-th second loses its last loseEndCount slices. With N = 60 and a
    // count of 3, slices 253..255 of seconds 59, 119 and so on are lost.
    if (options_.loseEndEvery > 0 && (second + 1) % options_.loseEndEvery == 0 && index >= 256 - options_.loseEndCount) {
        return;  // the end of this second is lost
    }
    const int gain = control_ & kGainBits;
    const bool calibration = (control_ & kCalibrationOff) == 0;
    auto f = acquisition::encodeDataFrame(clock_.at(second), statusByte(slice), static_cast<std::uint8_t>(index),
                                          FieldModel::count(slice, 0, gain, calibration),
                                          FieldModel::count(slice, 1, gain, calibration),
                                          FieldModel::count(slice, 2, gain, calibration));
    // The frame is counted before the drop check, so a dropped frame still moves every later fault
    // schedule on.
    ++dataFrames_;
    if (options_.dropFrameEvery > 0 && dataFrames_ % static_cast<std::uint64_t>(options_.dropFrameEvery) == 0) {
        return;  // left out inside its second
    }
    if (options_.junkEvery > 0 && dataFrames_ % static_cast<std::uint64_t>(options_.junkEvery) == 0 &&
        junkTime(slice)) {
        out.push_back(strayBytes());
    }
    if (options_.badDateEvery > 0 && dataFrames_ % static_cast<std::uint64_t>(options_.badDateEvery) == 0) {
        // The bad-date copy is sent before the real frame, which is still sent after it.
        out.push_back(impossibleDate(f));
    }
    if (options_.badChecksumEvery > 0 && dataFrames_ % static_cast<std::uint64_t>(options_.badChecksumEvery) == 0) {
        // The last byte is inverted, and the frame is still sent.
        f[acquisition::kDataFrameSize - 1] = static_cast<std::uint8_t>(f[acquisition::kDataFrameSize - 1] ^ 0xFF);
    }
    out.emplace_back(f.begin(), f.end());
}

}  // namespace zuva::sim
