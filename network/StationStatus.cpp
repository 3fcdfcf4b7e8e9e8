#include "network/StationStatus.h"

#include <cstdio>

#include "network/JsonValue.h"
#include "network/UtcTime.h"

#ifndef ZUVA_VERSION
#define ZUVA_VERSION "unknown"
#endif

namespace zuva::network {

namespace {

std::string number(const std::optional<double>& value) {
    if (!value) return "null";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", *value);
    return buffer;
}

}  // namespace

const char* StationStatus::programVersion() { return ZUVA_VERSION; }

std::string StationStatus::state() const {
    if (recording) return "recording";
    if (!waitingFor.empty()) return "waiting";
    return "stopped";
}

std::string StationStatus::compose() const {
    std::string out = "{\"state\":" + JsonValue::quote(state());
    if (!recording && !waitingFor.empty()) out += ",\"waitingFor\":" + JsonValue::quote(waitingFor);
    out += ",\"time\":\"" + UtcTime::fromEpoch(time).iso(true) + "\"";
    out += ",\"version\":" + JsonValue::quote(programVersion());
    out += ",\"dataFile\":" + JsonValue::quote(dataFile);
    out += ",\"lastSecond\":" + (lastSecond ? "\"" + UtcTime::fromEpoch(*lastSecond).iso(true) + "\"" : "null");
    out += ",\"backlogSeconds\":" + std::to_string(backlogSeconds);
    out += ",\"port\":" + JsonValue::quote(port);
    out += ",\"diskDaysLeft\":" + number(diskDaysLeft);
    out += ",\"clockOffsetSeconds\":" + number(clockOffsetSeconds);
    out += ",\"clockLimitSeconds\":" + number(clockLimitSeconds);
    out += std::string(",\"clockOffsetExceeded\":") + (clockOffsetExceeded ? "true" : "false");
    out += ",\"publishing\":" + JsonValue::quote(publishing);
    out += ",\"mqttBacklog\":" + std::to_string(mqttBacklog);
    out += ",\"held\":" + (heldFrom && heldTo ? "{\"from\":\"" + UtcTime::fromEpoch(*heldFrom).iso(true) + "\",\"to\":\"" +
                                                   UtcTime::fromEpoch(*heldTo).iso(true) + "\"}"
                                             : std::string("null"));
    out += ",\"counters\":{\"secondsRecorded\":" + std::to_string(secondsRecorded) +
           ",\"secondsMissing\":" + std::to_string(secondsMissing) +
           ",\"samplesFilled\":" + std::to_string(samplesFilled) + ",\"frameErrors\":" + std::to_string(frameErrors) +
           ",\"portLosses\":" + std::to_string(portLosses) + "}}";
    return out;
}

std::string StationStatus::offline(std::int64_t time) {
    if (time == 0) return "{\"state\":\"offline\"}";
    return "{\"state\":\"offline\",\"time\":\"" + UtcTime::fromEpoch(time).iso(true) + "\"}";
}

}  // namespace zuva::network
