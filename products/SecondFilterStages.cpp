#include "products/SecondFilterStages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace zuva::products {

namespace {

// The longest stretch of input the stages read: a whole second at 256 Hz and the
// 2 * (256 / 8 - 1) samples its edge samples reach into its neighbours.
constexpr std::size_t kLongest = 256 + 2 * (256 / DecimatedSecond::kMaxRate - 1);

using Buffer = std::array<double, kLongest>;

// One stage in place on the three components: out[q] = in[2q] + 3 in[2q+1] +
// 3 in[2q+2] + in[2q+3] for the `count` outputs, the division by 8 left to the end
// (a power of two: the same result). Writing over the input is safe: out[q] reads
// in[2q] and later.
void halve(Buffer& x, Buffer& y, Buffer& z, std::size_t count) {
    for (std::size_t q = 0; q < count; ++q) {
        const std::size_t i = 2 * q;
        x[q] = (x[i] + x[i + 3]) + 3.0 * (x[i + 1] + x[i + 2]);
        y[q] = (y[i] + y[i + 3]) + 3.0 * (y[i + 1] + y[i + 2]);
        z[q] = (z[i] + z[i + 3]) + 3.0 * (z[i + 1] + z[i + 2]);
    }
}

void halve(Buffer& b, std::size_t count) {
    for (std::size_t q = 0; q < count; ++q) {
        const std::size_t i = 2 * q;
        b[q] = (b[i] + b[i + 3]) + 3.0 * (b[i + 1] + b[i + 2]);
    }
}

// The samples of a neighbour for positions [from, to) of a second at rate n (from < 0:
// the one before, from >= n: the one after) into the buffers at `at`; false where it
// is missing (zeros then).
bool fillFromNeighbour(const SecondSamples& s, int n, int from, int to, Buffer& bx, Buffer& by, Buffer& bz,
                       Buffer& bm, std::size_t at) {
    for (int i = from; i < to; ++i, ++at) {
        const int k = i < 0 ? i + n : i - n;
        if (s.rate == n) {
            bx[at] = s.x[k];
            by[at] = s.y[k];
            bz[at] = s.z[k];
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
            bx[at] = sx / group;
            by[at] = sy / group;
            bz[at] = sz / group;
        } else if (s.rate > 0) {
            // A neighbour recorded slower: the mean it holds for the time of the sample.
            const int j = k / (n / s.rate);
            bx[at] = s.x[j];
            by[at] = s.y[j];
            bz[at] = s.z[j];
        } else {
            bx[at] = by[at] = bz[at] = bm[at] = 0.0;
            continue;
        }
        bm[at] = 1.0;
    }
    return s.rate != 0 || from >= to;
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
        out.whole = true;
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
    // Before the second, in it, after it.
    const int inFrom = std::max(lo, 0), inTo = std::min(hi, n);
    bool whole = fillFromNeighbour(prev, n, lo, std::min(hi, 0), bx, by, bz, bm, 0);
    const auto at = static_cast<std::size_t>(inFrom - lo);
    std::copy(cur.x + inFrom, cur.x + inTo, bx.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(cur.y + inFrom, cur.y + inTo, by.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(cur.z + inFrom, cur.z + inTo, bz.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill(bm.begin() + static_cast<std::ptrdiff_t>(at), bm.begin() + static_cast<std::ptrdiff_t>(at) + (inTo - inFrom), 1.0);
    whole = fillFromNeighbour(next, n, std::max(lo, n), hi, bx, by, bz, bm, static_cast<std::size_t>(std::max(lo, n) - lo)) &&
            whole;
    std::size_t length = static_cast<std::size_t>(hi - lo);
    double scale = 1.0;
    for (int s = 0; s < stages; ++s) {
        length = (length - 2) / 2;
        halve(bx, by, bz, length);
        if (!whole) halve(bm, length);
        scale *= 0.125;
    }
    for (int k = from; k < to; ++k) {
        const auto i = static_cast<std::size_t>(k), q = static_cast<std::size_t>(k - from);
        out.x[i] = bx[q] * scale;
        out.y[i] = by[q] * scale;
        out.z[i] = bz[q] * scale;
        out.present[i] = whole ? 1.0 : bm[q] * scale;
    }
    out.whole = true;
    for (int k = 0; k < out.samples; ++k) out.whole = out.whole && out.present[static_cast<std::size_t>(k)] == 1.0;
}

}  // namespace zuva::products
