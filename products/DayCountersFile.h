#pragma once

#include <optional>
#include <string>

#include "products/DayCounters.h"

namespace zuva::products {

// The day's counters in a small text file in the working directory, so that they
// survive a restart (also a kill): replaced whole at every write, so that it holds
// the old counts or the new ones, never a mixture.
//
//   zuva-day-counters 1
//   date 2026-03-14
//   periodStart 0
//   last 37211
//   secondsRecorded 37186
//   ...
//   gap 3600 26
class DayCountersFile {
public:
    static constexpr const char* kFileName = "zuva-day-counters";

    // The file's text for some counters, and the counters of a text (nullopt, with
    // the reason in `problem`, for anything that is not such a text).
    static std::string text(const DayCounters& counters);
    static std::optional<DayCounters> parse(const std::string& text, std::string& problem);

    // 0, or the errno of the write that failed.
    static int write(const std::string& path, const DayCounters& counters);
    // nullopt when the file is missing or cannot be taken (`problem` says why then).
    static std::optional<DayCounters> read(const std::string& path, std::string& problem);
};

}  // namespace zuva::products
