#include "products/SecondFilterStages.h"

#include <array>
#include <bit>
#include <cstddef>

namespace zuva::products {

namespace {

// The longest stretch of input the stages read: a whole second at 256 Hz and the
// 2 * (256 / 8 - 1) samples its edge samples reach into its neighbours.
constexpr std::size_t kLongest = 256 + 2 * (256 / DecimatedSecond::kMaxRate - 1);

using Buffer = std::array<double, kLongest>;

// One stage in place: out[q] = (in[2q] + 3 in[2q+1] + 3 in[2q+2] + in[2q+3]) / 8 for
// the `count` outputs. Writing over the input is safe: out[q] reads in[2q] and later.
void halve(Buffer& b, std::size_t count) {
    for (std::size_t q = 0; q < count; ++q) {
        const std::size_t i = 2 * q;
        b[q] = 0.125 * ((b[i] + b[i + 3]) + 3.0 * (b[i + 1] + b[i + 2]));
    }
}

}  // namespace

void SecondFilterStages::decimate(const SecondSamples& prev, const SecondSamples& cur, const SecondSamples& next,
                                  int from, int to, DecimatedSecond& out) {
    const int n = cur.rate;
    out.rate = n;
    out.samples = outputRate(n);
    if (n <= DecimatedSecond::kMaxRate) {
        for (int k = from; k < to; ++k) {
            const auto i = static_cast<std::size_t>(k);
            out.x[i] = cur.x[k];
            out.y[i] = cur.y[k];
            out.z[i] = cur.z[k];
            out.present[i] = 1.0;
        }
        return;
    }
    // The input range that samples [from, to) reach: each stage widens it by one
    // sample on either side.
    const int stages = std::countr_zero(static_cast<unsigned>(n / DecimatedSecond::kMaxRate));
    int lo = from, hi = to;
    for (int s = 0; s < stages; ++s) {
        lo = 2 * lo - 1;
        hi = 2 * hi + 1;
    }
    Buffer bx, by, bz, bm;
    bool whole = true;
    std::size_t length = 0;
    for (int i = lo; i < hi; ++i, ++length) {
        const SecondSamples& s = i < 0 ? prev : i >= n ? next : cur;
        const int k = i < 0 ? i + n : i >= n ? i - n : i;
        if (s.rate == n) {
            bx[length] = s.x[k];
            by[length] = s.y[k];
            bz[length] = s.z[k];
            bm[length] = 1.0;
        } else if (s.rate > n) {
            // A neighbour recorded faster: the mean of its samples in the group is
            // what it would have recorded at this rate.
            const int group = s.rate / n;
            double sx = 0, sy = 0, sz = 0;
            for (int j = k * group; j < (k + 1) * group; ++j) {
                sx += s.x[j];
                sy += s.y[j];
                sz += s.z[j];
            }
            bx[length] = sx / group;
            by[length] = sy / group;
            bz[length] = sz / group;
            bm[length] = 1.0;
        } else if (s.rate > 0) {
            // A neighbour recorded slower: the mean it holds for the time of the sample.
            const int j = k / (n / s.rate);
            bx[length] = s.x[j];
            by[length] = s.y[j];
            bz[length] = s.z[j];
            bm[length] = 1.0;
        } else {
            bx[length] = by[length] = bz[length] = bm[length] = 0.0;
            whole = false;
        }
    }
    for (int s = 0; s < stages; ++s) {
        length = (length - 2) / 2;
        halve(bx, length);
        halve(by, length);
        halve(bz, length);
        if (!whole) halve(bm, length);
    }
    for (int k = from; k < to; ++k) {
        const auto i = static_cast<std::size_t>(k), q = static_cast<std::size_t>(k - from);
        out.x[i] = bx[q];
        out.y[i] = by[q];
        out.z[i] = bz[q];
        out.present[i] = whole ? 1.0 : bm[q];
    }
}

}  // namespace zuva::products
