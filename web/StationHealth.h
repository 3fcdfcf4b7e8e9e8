#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuva::web {

// A station's retained status message as the pages and metrics use it. Stations of
// several software versions publish different members: each is read when it is
// there and has the expected type, and is unknown otherwise.
struct StationHealth {
    bool readable = false;                 // the message was a JSON object
    std::string problem;                   // why it was not
    std::string state = "unknown";         // "recording", "stopped", "offline", "waiting", ...
    std::optional<std::int64_t> time;      // when the status was taken
    std::optional<std::int64_t> lastSecond;
    std::optional<double> diskDaysLeft;
    std::optional<double> clockOffsetSeconds;
    std::optional<double> clockLimitSeconds;  // the station's ClockLimit
    std::optional<bool> clockOffsetExceeded;  // the offset is beyond that limit now
    std::optional<double> mqttBacklog;
    std::optional<double> secondsRecorded;
    std::optional<double> secondsMissing;  // "secondsMissing", or the older "secondsLost"
    std::optional<double> samplesFilled;
    std::optional<double> frameErrors;
    std::string port;
    std::string version;

    static StationHealth parse(const std::string& payload);
};

}  // namespace zuva::web
