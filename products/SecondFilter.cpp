#include "products/SecondFilter.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "products/SecondFilterLowPass.h"
#include "products/SecondFilterStages.h"
#include "products/SecondPresenceRule.h"

namespace zuva::products {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kBefore = SecondFilterKernel::kBefore;
constexpr int kAfter = SecondFilterKernel::kAfter;
}  // namespace

FieldValue SecondFilter::combine(std::int64_t time, const Window& window) {
    double sx = 0, sy = 0, sz = 0, present = 0;
    int reference = 0;
    bool gaps = false;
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
        const SecondFilterLowPass::Table& table = SecondFilterLowPass::of(s->rate);
        const double* w = table.weights.data() + (d + kBefore) * n;
        bool whole = s->whole;
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(k);
            sx += w[k] * s->x[i];
            sy += w[k] * s->y[i];
            sz += w[k] * s->z[i];
        }
        if (!whole) {
            // A sample of weight 0 (the window's first and last from the stages) may
            // reach beyond the window; whether that is there must not matter.
            whole = true;
            for (int k = 0; k < n; ++k) whole = whole && (s->present[static_cast<std::size_t>(k)] == 1.0 || w[k] == 0.0);
        }
        if (whole) {
            present += table.sums[static_cast<std::size_t>(d + kBefore)];
        } else {
            for (int k = 0; k < n; ++k) present += w[k] * s->present[static_cast<std::size_t>(k)];
        }
    }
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
    SecondFilterLowPass::weights(rate);  // refuses a rate it has no weights for
    const std::size_t n = static_cast<std::size_t>(rate);
    if (x.size() != n || y.size() != n || z.size() != n)
        throw std::invalid_argument("a second at " + std::to_string(rate) + " Hz needs " + std::to_string(rate) +
                                    " samples of each component");
    if (started_ && time <= last_) return false;
    if (started_ && time - last_ > kMaxBridgedGap) finish();
    if (!started_) {
        started_ = true;
        next_ = time;
    } else {
        // The last sample of the second before reaches into this one, or into the gap.
        completeLast(time == last_ + 1 ? Second{rate, x.data(), y.data(), z.data()} : Second{});
    }
    // The values that do not reach this second go out before its slot is reused.
    emitUpTo(time - kAfter - 1);
    Slot& s = slot(time);
    s.time = time;
    s.x.assign(x.begin(), x.end());
    s.y.assign(y.begin(), y.end());
    s.z.assign(z.begin(), z.end());
    const Slot* before = held(time - 1);
    const int samples = SecondFilterStages::outputRate(rate);
    const bool staged = rate > DecimatedSecond::kMaxRate;
    // Its last sample waits for the second after it; until then it counts as missing
    // (weight 0 in the values handed out meanwhile, which end 11 s before it).
    SecondFilterStages::decimate(before ? before->samples() : Second{}, s.samples(rate), Second{}, 0,
                                 staged ? samples - 1 : samples, s.decimated);
    if (staged) {
        const auto k = static_cast<std::size_t>(samples - 1);
        s.decimated.x[k] = s.decimated.y[k] = s.decimated.z[k] = s.decimated.present[k] = 0.0;
        s.decimated.whole = false;
    }
    last_ = time;
    emitUpTo(time - kAfter);
    return true;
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
