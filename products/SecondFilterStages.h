#pragma once

#include "products/DecimatedSecond.h"
#include "products/SecondSamples.h"

namespace zuva::products {

// The decimating stages in front of the one-second low-pass: from N Hz each would
// halve the rate with the filter [1 3 3 1] / 8, centred between the two samples it
// replaces, until DecimatedSecond::kMaxRate (8 Hz) is reached; a second recorded at
// 8 Hz or less passes unchanged. Together the stages are a moving sum of B = N / 8
// samples applied three times, divided by B^3: one symmetric filter of 3B - 2 taps,
// evaluated as such for each 8 Hz sample (half the arithmetic of the stages one by
// one, and no sample made twice). Its zeros of third order at 8, 16, 24, ... Hz keep
// what would alias to below 0.5 Hz at 8 Hz more than 75 dB down; its pass band droop
// (1.5e-5 at 0.2 Hz from 16 Hz, less from higher rates) is made up in the low-pass
// (SecondFilterLowPass).
//
// A sample near the edge of a second reaches up to 1/8 s into the neighbouring one.
// A neighbour recorded faster is taken as the means of its samples at this rate, one
// recorded slower with the mean it holds for each sample's time; a missing neighbour
// is a gap: its part is left out of the value and of `present` alike.
class SecondFilterStages {
public:
    // The number of samples a second recorded at `rate` keeps.
    static int outputRate(int rate) { return rate < DecimatedSecond::kMaxRate ? rate : DecimatedSecond::kMaxRate; }

    // Samples [from, to) of `out` from the second `cur` and its neighbours (rate 0:
    // missing), read in place where `cur` lies in a run (SecondSamples::before, after).
    // A sample is the same bit for bit whatever range it is computed in and wherever
    // its neighbours are read from, so the last one can be made again when the
    // following second comes in. Of a neighbour recorded faster than 8 Hz no
    // more than its last (or first) quarter second is read, and of `cur` for sample
    // `samples - 1` no more than its last quarter.
    static void decimate(const SecondSamples& prev, const SecondSamples& cur, const SecondSamples& next, int from,
                         int to, DecimatedSecond& out);
};

}  // namespace zuva::products
