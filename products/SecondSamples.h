#pragma once

namespace zuva::products {

// One recorded second as the one-second filter reads it: `rate` samples of each
// component in nT (null pointers and rate 0: the second is missing).
struct SecondSamples {
    int rate = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
};

}  // namespace zuva::products
