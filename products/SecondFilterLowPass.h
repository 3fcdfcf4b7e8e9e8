#pragma once

#include <array>
#include <vector>

#include "products/SecondFilterKernel.h"

namespace zuva::products {

// The weights that make the one-second value out of the seconds the decimating
// stages (SecondFilterStages) hand on. For a second recorded at 8 Hz or less they are
// SecondFilterKernel's own. From a higher rate N they are the kernel at 8 Hz
// sharpened by [-a, 1 + 2a, -a] with a = (1 - 1/B^2) / 8, B = N / 8, which makes up
// the stages' droop (1 - (pi f)^2 (B^2 - 1) / (2 N^2) to second order), and with the
// first and the last sample of the 24 s left out (weight 0): the stages reach 1/8 s
// beyond those two, outside the seconds a value is made of, and the kernel there is
// 2e-5 of its peak. The stages and these weights together keep within 6e-5 of
// the direct kernel's response from DC to 0.5 Hz (7e-6 at 0.2 Hz).
class SecondFilterLowPass {
public:
    // The weights of a rate and the sum of each second's (entry d + kBefore).
    struct Table {
        std::vector<double> weights;
        std::array<double, SecondFilterKernel::kSeconds> sums{};
        double total = 0;  // the sums added up one after the other, from the first
    };
    // Throws std::invalid_argument for a rate that is not 1, 2, 4, ..., 256.
    static const Table& of(int rate);

    // Entry (d + kBefore) * outputRate(rate) + k: the weight of decimated sample k of
    // the second d seconds after the value's. Throws std::invalid_argument for a rate
    // that is not 1, 2, 4, ..., 256.
    static const std::vector<double>& weights(int rate);
    // The sum of one second's weights, as SecondFilter adds them up for a whole second.
    static double secondWeight(int rate, int d);
};

}  // namespace zuva::products
