#include "products/SecondFilterStages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <vector>

#include "products/LaneSums.h"

namespace zuva::products {

namespace {

// The longest reach of one decimated sample: 3B - 2 input samples, B = 256 / 8.
constexpr int kMaxTaps = 3 * (256 / DecimatedSecond::kMaxRate) - 2;
// The filters are run eight taps at a time (LaneSums), with zero taps after the last.
constexpr int padded(int taps) { return (taps + 7) / 8 * 8; }

// The stages from B * 8 Hz to 8 Hz as one filter: [1 3 3 1] / 8 halving log2(B)
// times is the moving sum of B samples applied three times, divided by B^3 (exact in
// binary).
struct Taps {
    std::vector<double> h;  // 3B - 2 taps, then zeros up to a multiple of eight
    int length = 0;         // 3B - 2
};

// Entry log2(B).
const Taps& taps(int b) {
    static const std::array<Taps, 6> all = [] {
        std::array<Taps, 6> t;
        for (int i = 1; i <= 5; ++i) {
            const int width = 1 << i;
            std::vector<double> h(1, 1.0);
            for (int pass = 0; pass < 3; ++pass) {
                std::vector<double> next(h.size() + static_cast<std::size_t>(width) - 1, 0.0);
                for (std::size_t j = 0; j < h.size(); ++j)
                    for (int k = 0; k < width; ++k) next[j + static_cast<std::size_t>(k)] += h[j];
                h = std::move(next);
            }
            const double scale = 1.0 / (static_cast<double>(width) * width * width);
            for (double& v : h) v *= scale;
            Taps& entry = t[static_cast<std::size_t>(i)];
            entry.length = static_cast<int>(h.size());
            h.resize(static_cast<std::size_t>(padded(entry.length)), 0.0);
            entry.h = std::move(h);
        }
        return t;
    }();
    return all[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(b)))];
}

// Sample k of a neighbour as this second's rate n would have it (k < 0: of the one
// before, k >= n: of the one after); false where it is missing.
bool neighbourSample(const SecondSamples& s, int n, int i, double& x, double& y, double& z) {
    const int k = i < 0 ? i + n : i - n;
    if (s.rate == n) {
        x = s.x[k];
        y = s.y[k];
        z = s.z[k];
    } else if (s.rate > n) {
        // A neighbour recorded faster: the mean of its samples in the group is what it
        // would have recorded at this rate.
        const int group = s.rate / n;
        double sx = 0, sy = 0, sz = 0;
        for (int j = k * group; j < (k + 1) * group; ++j) {
            sx += s.x[j];
            sy += s.y[j];
            sz += s.z[j];
        }
        x = sx / group;
        y = sy / group;
        z = sz / group;
    } else if (s.rate > 0) {
        // A neighbour recorded slower: the mean it holds for the time of the sample.
        const int j = k / (n / s.rate);
        x = s.x[j];
        y = s.y[j];
        z = s.z[j];
    } else {
        x = y = z = 0.0;
        return false;
    }
    return true;
}

// The filter `h` (a multiple of eight taps) over three runs of input, in the lanes'
// fixed order; built for AVX2 and for any x86-64, chosen when the program is loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void apply(const std::vector<double>& h, const double* x, const double* y, const double* z, double& ox, double& oy,
           double& oz) {
    LaneSums sums;
    for (std::size_t i = 0; i < h.size(); i += 8) sums.addEight(h.data() + i, x + i, y + i, z + i);
    const LaneSums::Totals t = sums.totals();
    ox = t.x;
    oy = t.y;
    oz = t.z;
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
    const int b = n / DecimatedSecond::kMaxRate;
    const Taps& filter = taps(b);
    const std::vector<double>& h = filter.h;
    const int length = filter.length;
    for (int k = from; k < to; ++k) {
        const auto o = static_cast<std::size_t>(k);
        const int start = k * b - (b - 1);  // the first input sample it reaches
        if (start >= -cur.before && start + static_cast<int>(h.size()) <= n + cur.after) {
            // Within the second or its run: the samples in place. The zero taps at the
            // end may reach samples beyond the filter's own; they add nothing.
            apply(h, cur.x + start, cur.y + start, cur.z + start, out.x[o], out.y[o], out.z[o]);
            out.present[o] = 1.0;
            continue;
        }
        // At the edge: the samples of the neighbour, or zeros where it is missing; the
        // share of the weight on data goes to `present`.
        std::array<double, padded(kMaxTaps)> bx, by, bz;
        std::fill(bx.begin() + length, bx.end(), 0.0);
        std::fill(by.begin() + length, by.end(), 0.0);
        std::fill(bz.begin() + length, bz.end(), 0.0);
        const SecondSamples& side = start < 0 ? prev : next;
        if (side.rate == n) {
            // The usual case, a neighbour at the same rate: both runs as they are.
            const SecondSamples& first = start < 0 ? prev : cur;
            const int from0 = start < 0 ? start + n : start;  // where the taps begin in `first`
            const int inFirst = std::min(length, n - from0);
            const SecondSamples& second = start < 0 ? cur : next;
            std::copy(first.x + from0, first.x + from0 + inFirst, bx.begin());
            std::copy(first.y + from0, first.y + from0 + inFirst, by.begin());
            std::copy(first.z + from0, first.z + from0 + inFirst, bz.begin());
            std::copy(second.x, second.x + (length - inFirst), bx.begin() + inFirst);
            std::copy(second.y, second.y + (length - inFirst), by.begin() + inFirst);
            std::copy(second.z, second.z + (length - inFirst), bz.begin() + inFirst);
            apply(h, bx.data(), by.data(), bz.data(), out.x[o], out.y[o], out.z[o]);
            out.present[o] = 1.0;
            continue;
        }
        double present = 0.0;
        bool whole = true;
        for (int i = 0; i < length; ++i) {
            const int at = start + i;
            const auto u = static_cast<std::size_t>(i);
            if (at >= 0 && at < n) {
                bx[u] = cur.x[at];
                by[u] = cur.y[at];
                bz[u] = cur.z[at];
            } else if (!neighbourSample(at < 0 ? prev : next, n, at, bx[u], by[u], bz[u])) {
                whole = false;
                continue;
            }
            present += h[u];
        }
        apply(h, bx.data(), by.data(), bz.data(), out.x[o], out.y[o], out.z[o]);
        out.present[o] = whole ? 1.0 : present;
    }
    out.whole = true;
    for (int k = 0; k < out.samples; ++k) out.whole = out.whole && out.present[static_cast<std::size_t>(k)] == 1.0;
}

}  // namespace zuva::products
