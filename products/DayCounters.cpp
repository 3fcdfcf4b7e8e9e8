#include "products/DayCounters.h"

#include "recording/UtcCalendar.h"

namespace zuva::products {

acquisition::FrameDate dayAfter(const acquisition::FrameDate& date) {
    const std::int64_t next = recording::UtcCalendar::daysFromCivil(date.year, date.month, date.day) + 1;
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(next * 86400);
    return acquisition::FrameDate{t.year, t.month, t.day};
}

DayCounters DayCounters::begin(const acquisition::FrameDate& date, int secondOfDay, bool dayBeforeHeld) {
    DayCounters c;
    c.date = date;
    c.periodStart = dayBeforeHeld ? 0 : secondOfDay;
    return c;
}

void DayCounters::addGap(int start, int length) {
    if (length <= 0) return;
    if (gaps.size() < kMaxGaps) {
        gaps.push_back({start, length});
    } else {
        ++gapsNotListed;
    }
}

void DayCounters::second(int secondOfDay, std::uint32_t filledSamples) {
    if (secondOfDay < 0 || secondOfDay >= 86400) return;
    if (last && secondOfDay <= *last) return;  // a repeat, or the instrument clock set back
    const int from = last ? *last + 1 : periodStart;
    if (secondOfDay < from) return;  // before the period (cannot happen for a new day's first second)
    addGap(from, secondOfDay - from);
    last = secondOfDay;
    ++secondsRecorded;
    samplesFilled += filledSamples;
    if (filledSamples > 0) ++secondsFilled;
}

std::uint64_t DayCounters::secondsMissing() const {
    if (!last) return 0;
    const auto span = static_cast<std::uint64_t>(*last - periodStart + 1);
    return span > secondsRecorded ? span - secondsRecorded : 0;
}

DailyReport DayCounters::report(int periodEnd) const {
    DailyReport r;
    r.date = date;
    r.periodStart = periodStart;
    r.periodEnd = periodEnd < periodStart ? periodStart : periodEnd;
    r.recordedSeconds = secondsRecorded;
    r.gaps = gaps;
    const int tail = last ? *last + 1 : periodStart;
    if (r.periodEnd >= tail) r.gaps.push_back({tail, r.periodEnd - tail + 1});
    r.gapsNotListed = gapsNotListed;
    r.filledSeconds = secondsFilled;
    r.samplesFilled = samplesFilled;
    r.frameErrors = frameErrors;
    r.portLosses = portLosses;
    r.backlogEvents = backlogEvents;
    r.clockOffsetExceeded = clockExceeded;
    return r;
}

}  // namespace zuva::products
