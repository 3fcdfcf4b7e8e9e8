#pragma once

#include <cstddef>
#include <cstring>

namespace zuva::products {

// Weighted sums of the three components, w[i] * x[i] and the same of y and z, in
// eight lanes: lane i % 8 takes the product of index i, the products in increasing i,
// and totals() adds the lanes pairwise, ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)). The
// order of every addition is fixed, so a sum is the same bit for bit whatever machine
// code makes it (four lanes at a time with AVX2, two at a time without). The lanes of
// each component are two chains of additions that do not wait on each other.
//
// Meant to live in registers inside one function: the filters use it in functions
// built once for AVX2 and once for any x86-64, in files built without contracting a
// product and a sum into one rounding, so both versions round alike.
class LaneSums {
public:
    struct Totals {
        double x = 0, y = 0, z = 0;
    };

    // Adds w[i] * x[i] (and y, z) for i < 8, index i to lane i.
    void addEight(const double* w, const double* x, const double* y, const double* z) {
        Four wa, wb, a, b;
        std::memcpy(&wa, w, sizeof wa);
        std::memcpy(&wb, w + 4, sizeof wb);
        std::memcpy(&a, x, sizeof a);
        std::memcpy(&b, x + 4, sizeof b);
        x0_ += wa * a;
        x1_ += wb * b;
        std::memcpy(&a, y, sizeof a);
        std::memcpy(&b, y + 4, sizeof b);
        y0_ += wa * a;
        y1_ += wb * b;
        std::memcpy(&a, z, sizeof a);
        std::memcpy(&b, z + 4, sizeof b);
        z0_ += wa * a;
        z1_ += wb * b;
    }
    Totals totals() const { return {pairwise(x0_, x1_), pairwise(y0_, y1_), pairwise(z0_, z1_)}; }

private:
    using Four = double __attribute__((vector_size(32)));

    static double pairwise(const Four& a, const Four& b) {
        const Four s = a + b;
        return (s[0] + s[1]) + (s[2] + s[3]);
    }

    Four x0_{}, x1_{}, y0_{}, y1_{}, z0_{}, z1_{};
};

}  // namespace zuva::products
