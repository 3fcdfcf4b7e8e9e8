/*
 * Builds the network overview from the archive and the latest broker statuses, and turns it into
 * JSON for the status page. build takes every station code known to either source and parses its
 * status. It computes lag and today's completeness from the archive's counts, collects reasons,
 * chooses a level and then sorts the rows by level. completeness is the arithmetic shared by both
 * archive intervals, and json only formats what build produced.
 */
#include "web/NetworkOverview.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "recording/UtcCalendar.h"
#include "web/IsoTime.h"

namespace zuva::web {

namespace {

template <typename T>
nlohmann::json optional(const std::optional<T>& v) {
    // Absent values become JSON null, so the page finds every member in each row.
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}


// A ratio as a percentage with two decimals, e.g. 0.9876 gives "98.76 %".
std::string percent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", ratio * 100.0);
    return text;
}

}  // namespace

// Lower-case names for the page; any value outside the four levels prints as unknown.
const char* StationRow::levelName(Level level) {
    switch (level) {
        case Level::Red: return "red";
        case Level::Amber: return "amber";
        case Level::Green: return "green";
        default: return "unknown";
    }
}

std::optional<double> NetworkOverview::completeness(const archive::DayFileCounter::Counts* today, std::int64_t dayStart,
                                                    std::int64_t step, std::int64_t now) {
    // Records due so far, leaving out the last kMaxLag seconds that may still be arriving and
    // capping at a full day. E.g. 3660 s into the day with step 60: min(86400, 3600) / 60 = 60. In
    // the first minute the difference is zero or negative, and the division gives at most 0.
    const std::int64_t due = std::min<std::int64_t>(86400, now - dayStart - kMaxLag) / step;
    const std::int64_t records = today ? static_cast<std::int64_t>(today->records) : 0;
    // A file may already hold more records than are due, e.g. 62 written against 60 due; then the
    // file's own count is the divisor.
    const std::int64_t expected = std::max(due, records);
    if (expected <= 0) return std::nullopt;  // too early in the day to tell
    const double present = today ? static_cast<double>(today->present) : 0.0;
    // Capped at 1. With no counts at all, present is 0, so the ratio is 0 once records are due.
    return std::min(1.0, present / static_cast<double>(expected));
}

Overview NetworkOverview::build(archive::ArchiveReader& archive, const StatusSnapshot& status, std::int64_t now) {
    Overview o;
    o.now = now;
    o.brokerConnected = status.brokerConnected;
    o.unknownSince = status.unknownSince;
    o.brokerProblem = status.brokerProblem;
    // A sorted set merges the archive's stations with those that publish a status, so each code
    // appears once and the rows start out in code order.
    std::set<std::string> codes;
    for (const auto& code : archive.stations()) codes.insert(code);
    // Codes from the statuses are checked and upper-cased to match the archive's codes; codes that
    // fail the check are dropped.
    for (const auto& [code, payload] : status.payloads)
        if (archive::ArchiveLayout::validCode(code)) codes.insert(archive::ArchiveLayout::upper(code));

    const std::int64_t dayStart = recording::UtcCalendar::dayStart(now);
    for (const std::string& code : codes) {
        StationRow row;
        row.code = code;
        // Payloads are keyed in lower case, so the upper-case row code is lowered for the lookup.
        const auto payload = status.payloads.find(archive::ArchiveLayout::lower(code));
        if (payload != status.payloads.end()) {
            row.hasStatus = true;
            row.health = StationHealth::parse(payload->second);
        }
        const StationHealth& h = row.health;
        // Lag is known only when the status carries a last second; a last second ahead of this
        // server's clock gives a negative lag, which still counts as within the limit.
        if (h.lastSecond) row.lag = now - *h.lastSecond;
        // Up needs every one of: a status, a readable one, a state other than offline, and a last
        // second at most kMaxLag behind.
        row.up = row.hasStatus && h.readable && h.state != "offline" && row.lag && *row.lag <= kMaxLag;
        try {
            if (archive.hasStation(code)) {
                // Counts kept up to date from the files' changes: today's files grow every second.
                const auto sec = archive.counts(code, products::Interval::Second, 'v', now);
                const auto min = archive.counts(code, products::Interval::Minute, 'v', now);
                row.completenessSecond = completeness(sec ? &*sec : nullptr, dayStart, 1, now);
                row.completenessMinute = completeness(min ? &*min : nullptr, dayStart, 60, now);
                // Gaps come only from the one-second counts; with no counts for today they are 0,
                // while a station missing from the archive keeps them absent.
                row.gapsToday = sec ? sec->gaps : 0;
                if (auto header = archive.header(code)) row.name = header->stationName;
                row.quarantineBytes = archive.quarantineBytes(code);
            }
        } catch (const std::exception& e) {
            // A failing archive costs only this station its archive values; the reason recorded
            // here alone makes the row red below.
            row.reasons.push_back(std::string("archive unreadable: ") + e.what());
        }

        // Red: the station is not delivering; amber: it delivers but something needs a look.
        if (!row.hasStatus) {
            // Only the first failing condition in this chain is recorded, and any of them makes
            // the row red.
            row.reasons.push_back("no status published");
        } else if (!h.readable) {
            row.reasons.push_back("unreadable status (" + h.problem + ")");
        } else if (h.state == "offline") {
            row.reasons.push_back("offline");
        } else if (!row.lag) {
            row.reasons.push_back("no second recorded");
        } else if (*row.lag > kMaxLag) {
            row.reasons.push_back(std::to_string(*row.lag) + " s behind");
        }
        // Red means any reason collected so far, including an archive failure from above; the
        // amber checks come after.
        const bool red = !row.reasons.empty();
        std::vector<std::string> amber;
        if (row.completenessSecond && *row.completenessSecond < kMinCompleteness)
            amber.push_back("today " + percent(*row.completenessSecond) + " complete");
        if (h.diskDaysLeft && *h.diskDaysLeft < kMinDiskDays)
            amber.push_back("disk full in " + std::to_string(static_cast<long long>(std::floor(*h.diskDaysLeft))) + " days");
        if (h.clockOffsetSeconds && std::fabs(*h.clockOffsetSeconds) > kMaxClockOffset)
            amber.push_back("clock off by " + std::to_string(*h.clockOffsetSeconds).substr(0, 6) + " s");
        row.reasons.insert(row.reasons.end(), amber.begin(), amber.end());
        // With the broker disconnected, a row with no red reason is unknown rather than green, or
        // amber if an amber check failed; red rows stay red.
        if (!status.brokerConnected && !red) {
            row.level = amber.empty() ? StationRow::Level::Unknown : StationRow::Level::Amber;
        } else {
            row.level = red ? StationRow::Level::Red : amber.empty() ? StationRow::Level::Green : StationRow::Level::Amber;
        }
        o.rows.push_back(std::move(row));
    }
    // The stable sort follows the enum's order Red, Amber, Unknown, Green and keeps the code order
    // from the set within each level.
    std::stable_sort(o.rows.begin(), o.rows.end(),
                     [](const StationRow& a, const StationRow& b) { return a.level < b.level; });
    return o;
}

std::string NetworkOverview::json(const Overview& o, const std::string& title) {
    nlohmann::json rows = nlohmann::json::array();
    for (const StationRow& r : o.rows) {
        const StationHealth& h = r.health;
        // Times go out as ISO text and absent ones as null; a row without a status shows its state
        // as unknown.
        rows.push_back({{"code", r.code},
                        {"name", r.name},
                        {"level", StationRow::levelName(r.level)},
                        {"reasons", r.reasons},
                        {"state", r.hasStatus ? h.state : "unknown"},
                        {"up", r.up},
                        {"statusTime", h.time ? nlohmann::json(IsoTime::format(*h.time)) : nlohmann::json(nullptr)},
                        {"lastSecond", h.lastSecond ? nlohmann::json(IsoTime::format(*h.lastSecond)) : nlohmann::json(nullptr)},
                        {"lag", optional(r.lag)},
                        {"completeness", optional(r.completenessSecond)},
                        {"completenessMinute", optional(r.completenessMinute)},
                        {"gapsToday", optional(r.gapsToday)},
                        {"diskDaysLeft", optional(h.diskDaysLeft)},
                        {"clockOffsetSeconds", optional(h.clockOffsetSeconds)},
                        {"mqttBacklog", optional(h.mqttBacklog)},
                        {"secondsRecorded", optional(h.secondsRecorded)},
                        {"secondsMissing", optional(h.secondsMissing)},
                        {"samplesFilled", optional(h.samplesFilled)},
                        {"frameErrors", optional(h.frameErrors)},
                        {"port", h.port},
                        {"version", h.version}});
    }
    const nlohmann::json out = {
        {"title", title},
        {"now", IsoTime::format(o.now)},
        {"broker", {{"connected", o.brokerConnected},
                    {"unknownSince", o.unknownSince ? nlohmann::json(IsoTime::format(*o.unknownSince)) : nlohmann::json(nullptr)},
                    {"problem", o.brokerProblem}}},
        {"stations", rows}};
    // Compact output; invalid UTF-8 in station texts is replaced instead of making dump throw.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zuva::web
