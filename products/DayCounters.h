#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameDate.h"
#include "products/DailyReport.h"

namespace zuva::products {

// The counts of one UTC day (by the instrument's clock) that the status and the daily
// report give: seconds recorded, seconds missing, filled samples, frame errors, port
// losses. The day's period begins at its first recorded second, or at 00:00 when the
// day before was being recorded too (the logger ran through midnight, or stopped
// only for a while). Seconds recorded count each second of the day once, in time
// order; a second not later than the last one (the instrument clock set back) is
// not counted again. Every second of the period up to the last recorded one that has
// no record is missing: port gaps, lost seconds and the program not running alike.
//
// The counts are plain values, so that they can be kept in a file across restarts
// (DayCountersFile).
struct DayCounters {
    acquisition::FrameDate date;
    int periodStart = 0;           // seconds after midnight
    std::optional<int> last;       // the last recorded second of the day
    std::uint64_t secondsRecorded = 0;
    std::uint64_t samplesFilled = 0;
    std::uint64_t secondsFilled = 0;  // seconds with at least one filled sample
    std::uint64_t frameErrors = 0;
    std::uint64_t portLosses = 0;
    std::uint64_t backlogEvents = 0;
    bool clockExceeded = false;    // the clock offset was beyond its limit during the day
    std::vector<ReportGap> gaps;   // the first kMaxGaps gaps, in time order
    std::uint64_t gapsNotListed = 0;

    static constexpr std::size_t kMaxGaps = 1000;

    // A new day whose first recorded second is `secondOfDay`; `dayBeforeHeld`: the
    // counts of the day before were kept, so the period begins at 00:00.
    static DayCounters begin(const acquisition::FrameDate& date, int secondOfDay, bool dayBeforeHeld);
    // A recorded second of this day and the samples in it that were filled.
    void second(int secondOfDay, std::uint32_t filledSamples);

    std::uint64_t secondsMissing() const;
    // The daily report of the period up to periodEnd (the day's end once it is over).
    DailyReport report(int periodEnd) const;

private:
    void addGap(int start, int length);
};

// The day after `date`.
acquisition::FrameDate dayAfter(const acquisition::FrameDate& date);

}  // namespace zuva::products
