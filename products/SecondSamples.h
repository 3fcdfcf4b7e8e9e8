#pragma once

namespace zuva::products {

// One recorded second as the one-second filter reads it: `rate` samples of each
// component in nT (null pointers and rate 0: the second is missing). When the second
// lies in a run of seconds at its rate, one array for the run, `before` and `after`
// say how many samples of the run lie before x[0] and after x[rate - 1] (and the same
// for y and z), so that a filter reaching into the neighbours can read them in place.
struct SecondSamples {
    int rate = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    int before = 0;
    int after = 0;
};

}  // namespace zuva::products
