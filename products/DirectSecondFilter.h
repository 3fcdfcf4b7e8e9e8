#pragma once

#include <cstdint>
#include <functional>

#include "products/FieldValue.h"
#include "products/SecondSamples.h"

namespace zuva::products {

// The one-second value evaluated straight from the kernel at the recorded rate
// (SecondFilterKernel, about 6,000 multiply-adds per component at 256 Hz), with the
// same presence rule and renormalisation as SecondFilter. Too slow to convert days
// of data, it is the reference the decimating filter is measured against.
class DirectSecondFilter {
public:
    // The value at `time` from the seconds lookup(second) gives (rate 0: missing).
    static FieldValue evaluate(std::int64_t time, const std::function<SecondSamples(std::int64_t)>& lookup);
};

}  // namespace zuva::products
