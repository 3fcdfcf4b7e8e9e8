#include "products/SecondFilter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "products/LaneSums.h"
#include "products/SecondFilterLowPass.h"
#include "products/SecondFilterStages.h"
#include "products/SecondPresenceRule.h"

namespace zuva::products {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kBefore = SecondFilterKernel::kBefore;
constexpr int kAfter = SecondFilterKernel::kAfter;
}  // namespace

// Built for AVX2 and for any x86-64, chosen when the program is loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
FieldValue SecondFilter::combine(std::int64_t time, const Window& window) {
    // Seconds recorded at 8 Hz or less are summed product after product; the decimated
    // samples of faster ones go into lanes, added to those sums at the end.
    double sx = 0, sy = 0, sz = 0, present = 0;
    LaneSums lanes;
    // The usual window, every second there at one rate and none next to a gap, the
    // same sums without looking at each second's kind and presence. The two loops are
    // written out in both paths: a lambda shared by them would be built once, without
    // the AVX2 version of this function.
    const DecimatedSecond* first = window[0];
    bool usual = first != nullptr;
    for (const DecimatedSecond* s : window) usual = usual && s && s->rate == first->rate && s->whole;
    if (usual) {
        const SecondFilterLowPass::Table& t = SecondFilterLowPass::of(first->rate);
        const int n = first->samples;
        for (std::size_t i = 0; i < window.size(); ++i) {
            const DecimatedSecond& s = *window[i];
            const double* w = t.weights.data() + static_cast<int>(i) * n;
            if (first->rate > DecimatedSecond::kMaxRate) {
                lanes.addEight(w, s.x.data(), s.y.data(), s.z.data());
                continue;
            }
            for (int k = 0; k < n; ++k) {
                const auto j = static_cast<std::size_t>(k);
                sx += w[k] * s.x[j];
                sy += w[k] * s.y[j];
                sz += w[k] * s.z[j];
            }
        }
        const LaneSums::Totals decimated = lanes.totals();
        return {time, (sx + decimated.x) / t.total, (sy + decimated.y) / t.total, (sz + decimated.z) / t.total};
    }
    int reference = 0;
    bool gaps = false;
    const SecondFilterLowPass::Table* table = nullptr;
    int tableRate = 0;
    std::array<int, SecondFilterKernel::kSeconds> rates{};
    for (int d = -kBefore; d <= kAfter; ++d) {
        const DecimatedSecond* s = window[static_cast<std::size_t>(d + kBefore)];
        if (!s) {
            gaps = true;
            continue;
        }
        rates[static_cast<std::size_t>(d + kBefore)] = s->rate;
        if (reference == 0 || d == 0) reference = s->rate;
        const int n = s->samples;
        if (s->rate != tableRate) {
            table = &SecondFilterLowPass::of(s->rate);
            tableRate = s->rate;
        }
        const double* w = table->weights.data() + (d + kBefore) * n;
        bool whole = s->whole;
        if (s->rate <= DecimatedSecond::kMaxRate) {
            // As the kernel at the recorded rate has always summed them.
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                sx += w[k] * s->x[i];
                sy += w[k] * s->y[i];
                sz += w[k] * s->z[i];
            }
        } else {
            lanes.addEight(w, s->x.data(), s->y.data(), s->z.data());
        }
        if (!whole) {
            // A sample of weight 0 (the window's first and last from the stages) may
            // reach beyond the window; whether that is there must not matter.
            whole = true;
            for (int k = 0; k < n; ++k) whole = whole && (s->present[static_cast<std::size_t>(k)] == 1.0 || w[k] == 0.0);
        }
        if (whole) {
            present += table->sums[static_cast<std::size_t>(d + kBefore)];
        } else {
            for (int k = 0; k < n; ++k) present += w[k] * s->present[static_cast<std::size_t>(k)];
        }
    }
    const LaneSums::Totals decimated = lanes.totals();
    sx += decimated.x;
    sy += decimated.y;
    sz += decimated.z;
    FieldValue v{time, kNaN, kNaN, kNaN};
    // With every second there the rule admits the value.
    if (gaps && !SecondPresenceRule::admits(rates, reference)) return v;
    // Renormalised over the data present.
    v.x = sx / present;
    v.y = sy / present;
    v.z = sz / present;
    return v;
}

FieldValue SecondFilter::evaluate(std::int64_t time, const std::function<Second(std::int64_t)>& lookup) {
    std::array<DecimatedSecond, SecondFilterKernel::kSeconds> seconds;
    Window window{};
    for (int d = -kBefore; d <= kAfter; ++d) {
        const Second cur = lookup(time + d);
        if (cur.rate == 0) continue;
        DecimatedSecond& out = seconds[static_cast<std::size_t>(d + kBefore)];
        SecondFilterStages::decimate(lookup(time + d - 1), cur, lookup(time + d + 1), 0,
                                     SecondFilterStages::outputRate(cur.rate), out);
        window[static_cast<std::size_t>(d + kBefore)] = &out;
    }
    return combine(time, window);
}

const SecondFilter::Slot* SecondFilter::held(std::int64_t time) const {
    const Slot& s = slots_[static_cast<std::size_t>(time & (kSlots - 1))];
    return s.time == time ? &s : nullptr;
}

bool SecondFilter::add(std::int64_t time, int rate, std::span<const double> x, std::span<const double> y,
                       std::span<const double> z) {
    return addRun(time, rate, 1, x, y, z) == 1;
}

std::size_t SecondFilter::addRun(std::int64_t time, int rate, std::size_t count, std::span<const double> x,
                                 std::span<const double> y, std::span<const double> z) {
    SecondFilterLowPass::weights(rate);  // refuses a rate it has no weights for
    const std::size_t n = static_cast<std::size_t>(rate);
    if (x.size() != n * count || y.size() != n * count || z.size() != n * count)
        throw std::invalid_argument((count == 1 ? std::string("a second") : std::to_string(count) + " seconds") +
                                    " at " + std::to_string(rate) + " Hz " + (count == 1 ? "needs " : "need ") +
                                    std::to_string(n * count) + " samples of each component");
    const int samples = SecondFilterStages::outputRate(rate);
    const bool staged = rate > DecimatedSecond::kMaxRate;
    std::size_t taken = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::int64_t time_j = time + static_cast<std::int64_t>(j);
        if (started_ && time_j <= last_) continue;  // only the first ones can be
        // Once one second of the run is taken, the one before this is in the run too.
        const bool prevInRun = taken > 0;
        const bool nextInRun = j + 1 < count;
        const std::size_t at = j * n;
        const Second cur{rate,
                         x.data() + at,
                         y.data() + at,
                         z.data() + at,
                         prevInRun ? static_cast<int>(at) : 0,
                         static_cast<int>((count - 1 - j) * n)};
        if (started_ && time_j - last_ > kMaxBridgedGap) finish();
        if (!started_) {
            started_ = true;
            next_ = time_j;
        } else if (!prevInRun) {
            // The last sample of the second before reaches into this one, or into the gap.
            completeLast(time_j == last_ + 1 ? cur : Second{});
        }
        // The values that do not reach this second go out before its slot is reused.
        emitUpTo(time_j - kAfter - 1);
        Slot& s = slot(time_j);
        s.time = time_j;
        const Slot* held = prevInRun ? nullptr : this->held(time_j - 1);
        const Second before = prevInRun ? Second{rate, cur.x - n, cur.y - n, cur.z - n, static_cast<int>(at - n),
                                                static_cast<int>(n) + cur.after}
                                       : held ? held->samples() : Second{};
        const Second after = nextInRun ? Second{rate, cur.x + n, cur.y + n, cur.z + n, static_cast<int>(at + n),
                                                cur.after - static_cast<int>(n)}
                                       : Second{};
        // The last sample of the run's last second waits for the second after it;
        // until then it counts as missing (weight 0 in the values handed out
        // meanwhile, which end 11 s before it).
        const bool waits = staged && !nextInRun;
        SecondFilterStages::decimate(before, cur, after, 0, waits ? samples - 1 : samples, s.decimated);
        if (waits) {
            const auto k = static_cast<std::size_t>(samples - 1);
            s.decimated.x[k] = s.decimated.y[k] = s.decimated.z[k] = s.decimated.present[k] = 0.0;
            s.decimated.whole = false;
        }
        if (!nextInRun) keep(s, cur);
        last_ = time_j;
        ++taken;
        emitUpTo(time_j - kAfter);
    }
    return taken;
}

void SecondFilter::keep(Slot& s, const Second& cur) {
    // What the stages may read of it as the neighbour of the next second, or to make
    // its own last sample when that comes: all of a second recorded at 8 Hz or less,
    // else its last quarter.
    const std::size_t n = static_cast<std::size_t>(cur.rate);
    const std::size_t from = cur.rate <= DecimatedSecond::kMaxRate ? 0 : n - n / 4;
    s.x.resize(n);
    s.y.resize(n);
    s.z.resize(n);
    std::copy(cur.x + from, cur.x + n, s.x.begin() + static_cast<std::ptrdiff_t>(from));
    std::copy(cur.y + from, cur.y + n, s.y.begin() + static_cast<std::ptrdiff_t>(from));
    std::copy(cur.z + from, cur.z + n, s.z.begin() + static_cast<std::ptrdiff_t>(from));
}

void SecondFilter::completeLast(const Second& next) {
    Slot& last = slot(last_);
    if (last.time != last_ || last.decimated.rate <= DecimatedSecond::kMaxRate) return;
    const Slot* before = held(last_ - 1);
    const int samples = last.decimated.samples;
    SecondFilterStages::decimate(before ? before->samples() : Second{}, last.samples(), next, samples - 1, samples,
                                 last.decimated);
}

void SecondFilter::emitUpTo(std::int64_t last) {
    while (next_ <= last) {
        Window window{};
        for (int d = -kBefore; d <= kAfter; ++d) {
            const Slot* s = held(next_ + d);
            window[static_cast<std::size_t>(d + kBefore)] = s ? &s->decimated : nullptr;
        }
        const FieldValue v = combine(next_, window);
        ++next_;
        out_(v);
    }
}

void SecondFilter::finish() {
    if (!started_) return;
    completeLast(Second{});
    emitUpTo(last_ + kBefore);
    started_ = false;
    for (Slot& s : slots_) s.time = INT64_MIN;
}

}  // namespace zuva::products
