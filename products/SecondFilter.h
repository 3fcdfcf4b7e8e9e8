#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "products/DecimatedSecond.h"
#include "products/FieldValue.h"
#include "products/SecondFilterKernel.h"
#include "products/SecondSamples.h"

namespace zuva::products {

// Streaming one-second filter: takes the seconds of a recording in time order (the
// samples of each in nT, at 1 to 256 Hz) and hands out the one-second value of every
// second, in time order and once each, as soon as the seconds up to 11 s after it
// are in (SecondFilterKernel). Each second is first brought down to 8 Hz by the
// decimating stages (SecondFilterStages), then the low-pass (SecondFilterLowPass)
// makes the value from the 24 seconds around it. A value is computed, renormalised
// over the data present, when SecondPresenceRule admits the seconds; otherwise it is
// NaN.
//
// The values begin at the first second taken. A gap of up to kMaxBridgedGap seconds
// is bridged with the values it leaves missing; after a longer one the values end
// where the data before it stop reaching (as finish() does) and begin again at the
// second after the gap.
class SecondFilter {
public:
    using Output = std::function<void(const FieldValue&)>;
    using Second = SecondSamples;
    static constexpr std::int64_t kMaxBridgedGap = 3600;

    explicit SecondFilter(Output out) : out_(std::move(out)) {}

    // The second that begins at `time` (UTC epoch seconds), `rate` samples of each
    // component in time order. Returns false, taking nothing, for a second that is
    // not later than the last one taken. Throws std::invalid_argument for a rate
    // that is not 1, 2, 4, ..., 256 or spans of another length.
    bool add(std::int64_t time, int rate, std::span<const double> x, std::span<const double> y,
             std::span<const double> z);
    // `count` seconds one after the other from `time`, all at `rate`, their samples
    // one after the other in each span (count * rate): the same values as adding them
    // one by one, without copying them. Returns how many were taken; those not later
    // than the last one taken, the first ones, are left out. Throws as add() does.
    std::size_t addRun(std::int64_t time, int rate, std::size_t count, std::span<const double> x,
                       std::span<const double> y, std::span<const double> z);
    // Hands out the values still waiting, those the data taken reach, and starts afresh.
    void finish();

    // The one-second value at `time` from the seconds lookup(second) gives (rate 0:
    // missing), bit for bit as the streaming filter computes it.
    static FieldValue evaluate(std::int64_t time, const std::function<Second(std::int64_t)>& lookup);

private:
    struct Slot {
        std::int64_t time = INT64_MIN;
        // The samples the stages may still read of the second (keep()); the others
        // are left as they were.
        std::vector<double> x, y, z;
        DecimatedSecond decimated;
        Second samples(int rate) const { return {rate, x.data(), y.data(), z.data()}; }
        Second samples() const { return samples(decimated.rate); }
    };
    using Window = std::array<const DecimatedSecond*, SecondFilterKernel::kSeconds>;
    static constexpr std::size_t kSlots = 64;

    // The value at `time` from its seconds (null: missing), window[d + kBefore].
    static FieldValue combine(std::int64_t time, const Window& window);
    Slot& slot(std::int64_t time) { return slots_[static_cast<std::size_t>(time & (kSlots - 1))]; }
    const Slot* held(std::int64_t time) const;
    void emitUpTo(std::int64_t last);
    static void keep(Slot& s, const Second& cur);
    // Makes the last sample of the last second taken, `next` following it (rate 0: a gap).
    void completeLast(const Second& next);

    Output out_;
    std::array<Slot, kSlots> slots_{};
    bool started_ = false;
    std::int64_t next_ = 0;  // the next value to hand out
    std::int64_t last_ = 0;  // the last second taken
};

}  // namespace zuva::products
