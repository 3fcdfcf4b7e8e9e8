#include "products/DirectSecondFilter.h"

#include <array>
#include <limits>
#include <vector>

#include "products/SecondFilterKernel.h"
#include "products/SecondPresenceRule.h"

namespace zuva::products {

FieldValue DirectSecondFilter::evaluate(std::int64_t time, const std::function<SecondSamples(std::int64_t)>& lookup) {
    double sx = 0, sy = 0, sz = 0, present = 0;
    int reference = 0;
    std::array<int, SecondFilterKernel::kSeconds> rates{};
    for (int d = -SecondFilterKernel::kBefore; d <= SecondFilterKernel::kAfter; ++d) {
        const SecondSamples s = lookup(time + d);
        rates[static_cast<std::size_t>(d + SecondFilterKernel::kBefore)] = s.rate;
        if (s.rate == 0) continue;
        if (reference == 0 || d == 0) reference = s.rate;
        const std::vector<double>& w = SecondFilterKernel::weights(s.rate);
        const std::size_t base = static_cast<std::size_t>((d + SecondFilterKernel::kBefore) * s.rate);
        for (std::size_t k = 0; k < static_cast<std::size_t>(s.rate); ++k) {
            const double wk = w[base + k];
            sx += wk * s.x[k];
            sy += wk * s.y[k];
            sz += wk * s.z[k];
        }
        present += SecondFilterKernel::secondWeight(s.rate, d);
    }
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    FieldValue v{time, kNaN, kNaN, kNaN};
    if (!SecondPresenceRule::admits(rates, reference)) return v;
    // Renormalised over the seconds present.
    v.x = sx / present;
    v.y = sy / present;
    v.z = sz / present;
    return v;
}

}  // namespace zuva::products
