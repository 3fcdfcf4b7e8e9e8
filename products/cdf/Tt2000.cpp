#include "products/cdf/Tt2000.h"

namespace zuva::products::cdf {

namespace {

constexpr std::int64_t kJ2000Noon = 946728000;     // 2000-01-01T12:00:00 as POSIX seconds
constexpr std::int64_t kTtMinusTai = 32184000000;  // 32.184 s

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::int64_t Tt2000::fromEpoch(std::int64_t utc, std::int64_t nanoseconds) const {
    return (utc - kJ2000Noon + table_.taiMinusUtc(utc)) * kNanos + kTtMinusTai + nanoseconds;
}

std::int64_t Tt2000::fromUtc(const recording::UtcDateTime& t, std::int64_t nanoseconds) const {
    if (t.second == 60) {
        recording::UtcDateTime before = t;
        before.second = 59;
        return fromEpoch(recording::UtcCalendar::toEpoch(before), nanoseconds) + kNanos;
    }
    return fromEpoch(recording::UtcCalendar::toEpoch(t), nanoseconds);
}

Tt2000::Utc Tt2000::toUtc(std::int64_t tt2000) const {
    const std::int64_t tai = tt2000 - kTtMinusTai;
    Utc u;
    u.nanoseconds = tai - floorDiv(tai, kNanos) * kNanos;
    const std::int64_t counted = floorDiv(tai, kNanos) + kJ2000Noon;  // POSIX seconds + (TAI - UTC)
    const auto& steps = table_.steps();
    int offset = 10;
    std::size_t i = 0;
    for (; i < steps.size() && steps[i].utc + steps[i].taiMinusUtc <= counted; ++i) offset = steps[i].taiMinusUtc;
    // The second before the next step's first one, counted with the old offset, is its leap second.
    if (i < steps.size() && counted - offset >= steps[i].utc) {
        u.epoch = steps[i].utc - 1;
        u.leap = true;
    } else {
        u.epoch = counted - offset;
    }
    u.time = recording::UtcCalendar::fromEpoch(u.epoch);
    if (u.leap) u.time.second = 60;
    return u;
}

}  // namespace zuva::products::cdf
