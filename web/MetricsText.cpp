/*
 * Renders the station overview as Prometheus text. A table of gauge families, each with a help
 * text and a function that picks one station's value or nothing, is walked family by family: first
 * the HELP and TYPE lines, then one sample per station that has a value. The archive's
 * completeness and quarantine families are written separately after it, and the broker's state
 * comes last. A missing value yields no sample line rather than a zero.
 */
#include "web/MetricsText.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace zuva::web {

namespace {

// %.17g prints enough digits for the double to read back exactly, e.g. 0.1 becomes
// 0.10000000000000001; NaN is written out by name.
std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// One gauge family: its metric name, its help line and how a row's value is taken; an empty
// optional leaves that station out of the family.
struct Family {
    const char* name;
    const char* help;
    std::function<std::optional<double>(const StationRow&)> value;
};

}  // namespace

std::string MetricsText::render(const Overview& o) {
    using Row = StationRow;
    // Passes a counter through unchanged; the counters are already optional doubles, so a station
    // that did not report one gets no sample.
    const auto count = [](const std::optional<double>& v) { return v; };
    const Family families[] = {
        {"zuva_station_up", "1 when the station is not offline and its last second is at most 60 s old",
         [](const Row& r) { return std::optional<double>(r.up ? 1 : 0); }},
        {"zuva_station_last_second_timestamp_seconds", "UTC time of the last second the station recorded",
         [](const Row& r) { return r.health.lastSecond ? std::optional<double>(static_cast<double>(*r.health.lastSecond)) : std::nullopt; }},
        {"zuva_station_lag_seconds", "How far the station's last second is behind this server's clock",
         [](const Row& r) { return r.lag ? std::optional<double>(static_cast<double>(*r.lag)) : std::nullopt; }},
        {"zuva_station_seconds_recorded_today", "Seconds the station recorded today (UTC)",
         [count](const Row& r) { return count(r.health.secondsRecorded); }},
        {"zuva_station_seconds_missing_today", "Seconds missing from the station's recording today (UTC)",
         [count](const Row& r) { return count(r.health.secondsMissing); }},
        {"zuva_station_frame_errors_today", "Frames the station could not decode today (UTC)",
         [count](const Row& r) { return count(r.health.frameErrors); }},
        {"zuva_station_samples_filled_today", "Samples the station filled in today (UTC)",
         [count](const Row& r) { return count(r.health.samplesFilled); }},
        {"zuva_station_disk_days_left", "Days until the station's data disk is full at the present rate",
         [](const Row& r) { return r.health.diskDaysLeft; }},
        {"zuva_station_clock_offset_seconds", "Offset of the station's clock from its time reference",
         [](const Row& r) { return r.health.clockOffsetSeconds; }},
        {"zuva_station_clock_limit_seconds", "The station's limit for its clock offset (ClockLimit)",
         [](const Row& r) { return r.health.clockLimitSeconds; }},
        {"zuva_station_clock_offset_exceeded", "1 while the station's clock offset is beyond its limit",
         [](const Row& r) {
             // Turns the optional flag into 1 or 0, and keeps an absent flag absent rather than
             // reporting 0.
             return r.health.clockOffsetExceeded ? std::optional<double>(*r.health.clockOffsetExceeded ? 1 : 0)
                                                 : std::nullopt;
         }},
        {"zuva_station_mqtt_backlog_messages", "Messages waiting at the station for the broker",
         [](const Row& r) { return r.health.mqttBacklog; }},
    };
    std::string out;
    for (const Family& f : families) {
        out += std::string("# HELP ") + f.name + " " + f.help + "\n# TYPE " + f.name + " gauge\n";
        for (const Row& r : o.rows) {
            // A station without a status message appears only in zuva_station_up, where its value
            // is 0 because up needs a status; every other family skips it.
            if (!r.hasStatus && std::string(f.name) != "zuva_station_up") continue;
            if (const auto v = f.value(r)) out += std::string(f.name) + "{station=\"" + r.code + "\"} " + number(*v) + "\n";
        }
    }
    // Two samples per station, told apart by the interval label; a station without an archive, or
    // one checked too early in the day, has no completeness and gets no line.
    out += "# HELP zuva_archive_completeness_ratio Share of today's (UTC) records in the archive that hold a value\n"
           "# TYPE zuva_archive_completeness_ratio gauge\n";
    for (const Row& r : o.rows) {
        if (r.completenessSecond)
            out += "zuva_archive_completeness_ratio{station=\"" + r.code + "\",interval=\"second\"} " +
                   number(*r.completenessSecond) + "\n";
        if (r.completenessMinute)
            out += "zuva_archive_completeness_ratio{station=\"" + r.code + "\",interval=\"minute\"} " +
                   number(*r.completenessMinute) + "\n";
    }
    // Values the collector kept aside because their dates lay outside its window.
    out += "# HELP zuva_archive_quarantine_bytes Size of the station's quarantine file in the archive\n"
           "# TYPE zuva_archive_quarantine_bytes gauge\n";
    for (const Row& r : o.rows)
        if (r.quarantineBytes)
            out += "zuva_archive_quarantine_bytes{station=\"" + r.code + "\"} " +
                   number(static_cast<double>(*r.quarantineBytes)) + "\n";
    // Written whatever the stations hold, so a scrape sees the broker's state even when there are
    // no rows.
    out += "# HELP zuva_status_broker_up 1 while the broker that carries the stations' status is connected\n"
           "# TYPE zuva_status_broker_up gauge\nzuva_status_broker_up " +
           std::string(o.brokerConnected ? "1" : "0") + "\n";
    // Present only while the statuses are unknown; once the broker is connected again this family
    // drops out of the output.
    if (o.unknownSince)
        out += "# HELP zuva_status_unknown_since_timestamp_seconds Since when the stations' status is unknown\n"
               "# TYPE zuva_status_unknown_since_timestamp_seconds gauge\n"
               "zuva_status_unknown_since_timestamp_seconds " + number(static_cast<double>(*o.unknownSince)) + "\n";
    return out;
}

}  // namespace zuva::web
