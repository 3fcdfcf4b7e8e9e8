#pragma once

#include <cstdint>

#include "products/cdf/LeapSecondTable.h"
#include "recording/UtcCalendar.h"

namespace zuva::products::cdf {

// CDF_TT2000 times: nanoseconds of Terrestrial Time since 2000-01-01T12:00:00 TT,
// counted through every leap second. TT = UTC + (TAI - UTC) + 32.184 s, so
// 2000-01-01T12:00:00 UTC is 64.184 s. Times before 1972 take TAI - UTC = 10 s.
class Tt2000 {
public:
    static constexpr std::int64_t kFill = INT64_MIN;  // CDF's fill value for TT2000
    static constexpr std::int64_t kNanos = 1000000000;

    explicit Tt2000(const LeapSecondTable& table) : table_(table) {}

    // The POSIX second `utc` (UTC without its leap seconds) plus `nanoseconds`.
    std::int64_t fromEpoch(std::int64_t utc, std::int64_t nanoseconds = 0) const;
    // A UTC date and time; second 60 is the leap second at the end of a day that has one.
    std::int64_t fromUtc(const recording::UtcDateTime& t, std::int64_t nanoseconds = 0) const;

    struct Utc {
        recording::UtcDateTime time;  // second 60 within a leap second
        std::int64_t nanoseconds = 0;
        std::int64_t epoch = 0;  // the POSIX second (a leap second counts as the one before it)
        bool leap = false;
    };
    Utc toUtc(std::int64_t tt2000) const;

private:
    const LeapSecondTable& table_;
};

}  // namespace zuva::products::cdf
