#pragma once

#include <array>

#include "products/SecondFilterKernel.h"

namespace zuva::products {

// The one rule that decides whether a one-second value is made, live and in the
// conversion of files alike: on each side of the value's time (the seconds before
// it, and the second itself with those after it) the seconds present must carry at
// least kShare of that side's absolute kernel weight. Counting absolute weights
// keeps the negative lobes from standing in for a missing side; with kShare = 0.98
// a field rising at 1 nT/s up to a gap (or from one) gives values at most 0.039 nT
// off the ramp at any rate, where a share of 0.97 would let 0.044 nT through.
class SecondPresenceRule {
public:
    static constexpr double kShare = 0.98;

    // rates[d + kBefore]: the rate of the second d seconds after the value's time, 0
    // when it is missing; a missing second counts with the weight it has at
    // `reference`, the rate of the output second or of the nearest data.
    static bool admits(const std::array<int, SecondFilterKernel::kSeconds>& rates, int reference);
};

}  // namespace zuva::products
