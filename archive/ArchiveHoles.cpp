#include "archive/ArchiveHoles.h"

#include <algorithm>
#include <cstdint>

#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

DayFileCounter::Runs ArchiveHoles::lacking(const std::string& code, char letter, products::Interval interval,
                                           std::int64_t dayStart) {
    DayFileCounter::Look look = reader_.look(code, interval, letter, dayStart);
    if (look.before && (!look.now || look.now->records < look.before->records ||
                        look.now->present < look.before->present)) {
        if (losses_.size() < kMaxLosses)
            losses_.push_back(Loss{reader_.layout().dayFile(code, dayStart, letter, interval), interval, dayStart,
                                   *look.before, look.now});
    }
    const auto perDay = static_cast<std::size_t>(86400 / products::IagaFormat::step(interval));
    DayFileCounter::Runs runs;
    if (!look.now) {
        runs.emplace_back(0, perDay);
        return runs;
    }
    runs = std::move(look.missing);  // sorted, all before the file's end
    if (look.now->records < perDay) runs.emplace_back(look.now->records, perDay);
    return runs;
}

void ArchiveHoles::watch(const std::string& code, char letter, products::Interval interval, std::int64_t from,
                         std::int64_t to) {
    for (std::int64_t day = recording::UtcCalendar::dayStart(from); day <= to; day += 86400)
        lacking(code, letter, interval, day);
}

std::optional<ArchiveHoles::Span> ArchiveHoles::first(const std::string& code, char letter,
                                                      products::Interval interval, std::int64_t from, std::int64_t to,
                                                      std::int64_t maxLength, const Skip& skip) {
    const std::int64_t step = products::IagaFormat::step(interval);
    std::optional<Span> found;
    std::optional<std::int64_t> day;  // the day whose runs are at hand
    DayFileCounter::Runs runs;
    for (std::int64_t t = from; t <= to; t += step) {
        const std::int64_t dayStart = recording::UtcCalendar::dayStart(t);
        if (day != dayStart) {
            day = dayStart;
            runs = lacking(code, letter, interval, dayStart);
            if (runs.empty()) {
                if (found) break;
                t = std::max(t, dayStart + 86400 - step);  // on to the next day
                continue;
            }
        }
        if (const auto skipped = skip ? skip(t) : std::nullopt) {
            if (found) break;
            t = std::max(t, *skipped);  // on past the span
            continue;
        }
        if (found && t > found->from + maxLength - step) break;
        const auto index = static_cast<std::size_t>((t - dayStart) / step);
        // The first run that ends after this place.
        const auto run = std::upper_bound(runs.begin(), runs.end(), index,
                                          [](std::size_t i, const auto& r) { return i < r.second; });
        if (run != runs.end() && run->first <= index) {
            if (!found) found = Span{interval, t, t};
            found->to = t;
        } else if (!found) {
            // Held: on to the next place lacking (skipped spans matter only inside a span found).
            const std::size_t next = run == runs.end() ? static_cast<std::size_t>(86400 / step) : run->first;
            t = std::max(t, dayStart + static_cast<std::int64_t>(next) * step - step);
        }
    }
    return found;
}

}  // namespace zuva::archive
