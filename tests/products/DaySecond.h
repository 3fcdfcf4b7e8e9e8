#pragma once

// One completed second of a day as the daily counters see it, for the tests that
// count seconds: the date, the second of the day, the averaging, the samples filled
// in, and the record it points to (which the caller keeps alive).

#include <cstdint>

#include "acquisition/CompletedSecond.h"

namespace zuva::products::testing {

inline acquisition::CompletedSecond daySecond(const acquisition::FrameDate& date, int secondOfDay,
                                              std::uint16_t averaging, std::uint32_t filledSamples,
                                              const recording::SecondRecord& record) {
    acquisition::CompletedSecond c;
    c.date = date;
    c.time = {secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
    c.averaging = averaging;
    c.filledSamples = filledSamples;
    c.record = &record;
    return c;
}

}  // namespace zuva::products::testing
