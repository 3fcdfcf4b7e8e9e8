#include "archive/ArchiveHoles.h"

#include <algorithm>
#include <cstdint>

#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

bool ArchiveHoles::dayComplete(const std::string& code, char letter, products::Interval interval,
                               std::int64_t dayStart) {
    if (complete_.count({code, letter, interval, dayStart}) != 0) return true;
    day_ = reader_.day(code, interval, letter, dayStart);
    dayStart_ = dayStart;
    const std::size_t perDay = static_cast<std::size_t>(86400 / products::IagaFormat::step(interval));
    if (!day_ || day_->records() != perDay || day_->present() != perDay) return false;
    complete_.insert({code, letter, interval, dayStart});
    return true;
}

bool ArchiveHoles::held(products::Interval interval, std::int64_t time) const {
    if (!day_) return false;
    const std::string_view record =
        day_->record(static_cast<std::size_t>((time - dayStart_) / products::IagaFormat::step(interval)));
    return !record.empty() && !ArchiveDayFile::isMissing(record);
}

std::optional<ArchiveHoles::Span> ArchiveHoles::first(const std::string& code, char letter,
                                                      products::Interval interval, std::int64_t from, std::int64_t to,
                                                      std::int64_t maxLength, const Skip& skip) {
    const std::int64_t step = products::IagaFormat::step(interval);
    // Days before the search's start are not looked at again: forget them.
    complete_.erase(complete_.lower_bound({code, letter, interval, INT64_MIN}),
                    complete_.lower_bound({code, letter, interval, recording::UtcCalendar::dayStart(from)}));
    std::optional<Span> found;
    dayStart_ = -1;
    for (std::int64_t t = from; t <= to; t += step) {
        if (const auto skipped = skip ? skip(t) : std::nullopt) {
            if (found) break;
            t = std::max(t, *skipped);  // on past the span
            continue;
        }
        if (found && t > found->from + maxLength - step) break;
        const std::int64_t dayStart = recording::UtcCalendar::dayStart(t);
        if (dayStart != dayStart_ && dayComplete(code, letter, interval, dayStart)) {
            if (found) break;
            t = std::max(t, dayStart + 86400 - step);  // on to the next day
            dayStart_ = -1;
            continue;
        }
        if (held(interval, t)) continue;
        if (!found) found = Span{interval, t, t};
        found->to = t;
    }
    day_.reset();
    return found;
}

}  // namespace zuva::archive
