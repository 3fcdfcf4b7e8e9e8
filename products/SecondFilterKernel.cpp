#include "products/SecondFilterKernel.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zuva::products {

namespace {

struct RateTable {
    std::vector<double> weights;
    std::array<double, SecondFilterKernel::kSeconds> secondSums{};
    std::array<double, SecondFilterKernel::kSeconds> absoluteSums{};
};

int rateIndex(int rate) {
    if (rate >= 1 && rate <= 256 && (rate & (rate - 1)) == 0) return std::countr_zero(static_cast<unsigned>(rate));
    throw std::invalid_argument("sampling rate " + std::to_string(rate) + " Hz is not 1, 2, 4, ..., 256");
}

const RateTable& table(int rate) {
    static const std::array<RateTable, 9> tables = [] {
        std::array<RateTable, 9> t;
        for (int i = 0; i <= 8; ++i) {
            const int n = 1 << i;
            RateTable& r = t[static_cast<std::size_t>(i)];
            r.weights.resize(static_cast<std::size_t>(SecondFilterKernel::kSeconds * n));
            for (int d = -SecondFilterKernel::kBefore; d <= SecondFilterKernel::kAfter; ++d) {
                double sum = 0.0, absolute = 0.0;
                for (int k = 0; k < n; ++k) {
                    const double w = SecondFilterKernel::at(d + SecondFilterKernel::sampleOffset(n, k)) / n;
                    r.weights[static_cast<std::size_t>((d + SecondFilterKernel::kBefore) * n + k)] = w;
                    sum += w;
                    absolute += std::fabs(w);
                }
                r.secondSums[static_cast<std::size_t>(d + SecondFilterKernel::kBefore)] = sum;
                r.absoluteSums[static_cast<std::size_t>(d + SecondFilterKernel::kBefore)] = absolute;
            }
        }
        return t;
    }();
    return tables[static_cast<std::size_t>(rateIndex(rate))];
}

}  // namespace

double SecondFilterKernel::at(double offset) {
    if (std::fabs(offset) >= kHalfWidth) return 0.0;
    const double pi = std::numbers::pi;
    const double x = 2.0 * kCutoff * offset;
    const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
    const double u = offset / kHalfWidth;  // -1 .. 1
    static const double edge = std::cyl_bessel_i(0.0, kKaiserBeta);
    const double window = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(1.0 - u * u)) / edge;
    return 2.0 * kCutoff * sinc * window;
}

const std::vector<double>& SecondFilterKernel::weights(int rate) { return table(rate).weights; }

double SecondFilterKernel::secondWeight(int rate, int d) {
    return table(rate).secondSums[static_cast<std::size_t>(d + kBefore)];
}

double SecondFilterKernel::absoluteSecondWeight(int rate, int d) {
    return table(rate).absoluteSums[static_cast<std::size_t>(d + kBefore)];
}

double SecondFilterKernel::sampleOffset(int rate, int k) {
    const int averaging = 256 / rate;
    return (k * averaging + (averaging - 1) / 2.0) / 256.0;
}

}  // namespace zuva::products
