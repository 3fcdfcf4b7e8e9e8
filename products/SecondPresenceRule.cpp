#include "products/SecondPresenceRule.h"

namespace zuva::products {

bool SecondPresenceRule::admits(const std::array<int, SecondFilterKernel::kSeconds>& rates, int reference) {
    if (reference == 0) return false;
    double present[2] = {0, 0}, whole[2] = {0, 0};
    for (int d = -SecondFilterKernel::kBefore; d <= SecondFilterKernel::kAfter; ++d) {
        const int rate = rates[static_cast<std::size_t>(d + SecondFilterKernel::kBefore)];
        const int side = d < 0 ? 0 : 1;
        const double weight = SecondFilterKernel::absoluteSecondWeight(rate != 0 ? rate : reference, d);
        whole[side] += weight;
        if (rate != 0) present[side] += weight;
    }
    return present[0] >= kShare * whole[0] && present[1] >= kShare * whole[1];
}

}  // namespace zuva::products
