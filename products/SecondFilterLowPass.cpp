#include "products/SecondFilterLowPass.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <string>

#include "products/DecimatedSecond.h"
#include "products/SecondFilterKernel.h"

namespace zuva::products {

namespace {

using Table = SecondFilterLowPass::Table;

Table staged(int rate) {
    constexpr int m = DecimatedSecond::kMaxRate;
    const double b = rate / m;
    const double a = (1.0 - 1.0 / (b * b)) / 8.0;
    const int count = SecondFilterKernel::kSeconds * m;
    // The kernel at 8 Hz, one sample further on either side for the sharpening.
    std::vector<double> kernel(static_cast<std::size_t>(count + 2));
    for (int i = -1; i <= count; ++i) {
        const int d = (i < 0 ? i - (m - 1) : i) / m - SecondFilterKernel::kBefore;
        const int k = i - (d + SecondFilterKernel::kBefore) * m;
        kernel[static_cast<std::size_t>(i + 1)] = SecondFilterKernel::at(d + SecondFilterKernel::sampleOffset(m, k)) / m;
    }
    Table t;
    t.weights.resize(static_cast<std::size_t>(count));
    for (int i = 1; i + 1 < count; ++i) {
        const auto j = static_cast<std::size_t>(i + 1);
        t.weights[static_cast<std::size_t>(i)] = (1.0 + 2.0 * a) * kernel[j] - a * (kernel[j - 1] + kernel[j + 1]);
    }
    for (int d = 0; d < SecondFilterKernel::kSeconds; ++d)
        for (int k = 0; k < m; ++k) t.sums[static_cast<std::size_t>(d)] += t.weights[static_cast<std::size_t>(d * m + k)];
    return t;
}

const Table& table(int rate) {
    static const std::array<Table, 9> tables = [] {
        std::array<Table, 9> t;
        for (int i = 0; i <= 8; ++i) {
            const int n = 1 << i;
            Table& r = t[static_cast<std::size_t>(i)];
            if (n <= DecimatedSecond::kMaxRate) {
                r.weights = SecondFilterKernel::weights(n);
                for (int d = 0; d < SecondFilterKernel::kSeconds; ++d)
                    r.sums[static_cast<std::size_t>(d)] =
                        SecondFilterKernel::secondWeight(n, d - SecondFilterKernel::kBefore);
            } else {
                r = staged(n);
            }
            for (const double sum : r.sums) r.total += sum;
        }
        return t;
    }();
    if (rate < 1 || rate > 256 || (rate & (rate - 1)) != 0)
        throw std::invalid_argument("sampling rate " + std::to_string(rate) + " Hz is not 1, 2, 4, ..., 256");
    return tables[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(rate)))];
}

}  // namespace

const SecondFilterLowPass::Table& SecondFilterLowPass::of(int rate) { return table(rate); }

const std::vector<double>& SecondFilterLowPass::weights(int rate) { return table(rate).weights; }

double SecondFilterLowPass::secondWeight(int rate, int d) {
    return table(rate).sums[static_cast<std::size_t>(d + SecondFilterKernel::kBefore)];
}

}  // namespace zuva::products
