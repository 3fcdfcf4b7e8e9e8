#pragma once

#include <array>

namespace zuva::products {

// One recorded second brought down to at most kMaxRate samples by the decimating
// stages of the one-second filter (SecondFilterStages). Sample k stands where sample
// k of a second recorded at `samples` Hz stands (SecondFilterKernel::sampleOffset).
// `present[k]` is the share of sample k's stage weight that fell on recorded data
// (1 inside a second whose neighbours are there, less at the edge of a gap); the
// values are sums over recorded data only, so value / present would be their mean.
struct DecimatedSecond {
    static constexpr int kMaxRate = 8;
    int rate = 0;     // the rate the second was recorded at; 0: missing
    int samples = 0;  // min(rate, kMaxRate)
    std::array<double, kMaxRate> x{}, y{}, z{}, present{};
    bool whole = true;  // every `present` is 1
};

}  // namespace zuva::products
