#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveReader.h"
#include "web/StationHealth.h"
#include "web/StatusSnapshot.h"

namespace zuva::web {

// One station at a glance: its status and today's archive, and how healthy it is.
struct StationRow {
    enum class Level { Red, Amber, Unknown, Green };

    std::string code;                        // upper case
    std::string name;
    bool hasStatus = false;
    StationHealth health;
    bool up = false;                         // not offline and a second within the last minute
    std::optional<std::int64_t> lag;         // now - last second
    std::optional<double> completenessSecond;  // today's one-second archive, 0..1
    std::optional<double> completenessMinute;
    std::optional<std::size_t> gapsToday;    // runs of missing seconds in today's file
    std::optional<std::uint64_t> quarantineBytes;  // the station's quarantine file; none without a folder
    Level level = Level::Unknown;
    std::vector<std::string> reasons;        // why it is not green

    static const char* levelName(Level level);
};

struct Overview {
    std::int64_t now = 0;
    bool brokerConnected = false;
    std::optional<std::int64_t> unknownSince;
    std::string brokerProblem;
    std::vector<StationRow> rows;  // unhealthy first, then by code
};

// Puts together every station of the archive and of the broker's statuses.
class NetworkOverview {
public:
    static constexpr std::int64_t kMaxLag = 60;          // seconds; beyond: red
    static constexpr double kMinCompleteness = 0.99;     // below: amber
    static constexpr double kMinDiskDays = 7;            // below: amber
    static constexpr double kMaxClockOffset = 1.0;       // seconds; beyond: amber

    static Overview build(archive::ArchiveReader& archive, const StatusSnapshot& status, std::int64_t now);
    // The overview as the status page reads it.
    static std::string json(const Overview& overview, const std::string& title);

    // Today's share of the interval's records that hold a value, over the part of the
    // day that should be there by now (the last minute may still be on its way).
    static std::optional<double> completeness(const archive::DayFileCounter::Counts* today, std::int64_t dayStart,
                                              std::int64_t step, std::int64_t now);
};

}  // namespace zuva::web
