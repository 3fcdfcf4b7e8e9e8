/*
 * Reads a station's status message into StationHealth. The payload is parsed with a size limit,
 * and each known member is taken only when it is present with the expected JSON type; otherwise it
 * stays unknown. Small helpers turn a member into a time, a number or a text.
 */
#include "web/StationHealth.h"

#include <nlohmann/json.hpp>

#include "network/BoundedJson.h"
#include "network/UtcTime.h"

namespace zuva::web {

namespace {

using Json = nlohmann::json;

// The member `key` of `object`, null when absent.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> timeOf(const Json* v) {
    if (v == nullptr || !v->is_string()) return std::nullopt;
    // Only strings that parse as ISO UTC times count; anything else leaves the time unknown.
    const auto t = network::UtcTime::parseIso(v->get_ref<const std::string&>());
    if (!t) return std::nullopt;
    return t->toEpoch();
}

std::optional<double> numberOf(const Json* v) {
    // Any JSON number, integer or floating, is read as a double.
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::string textOf(const Json* v) { return v != nullptr && v->is_string() ? v->get<std::string>() : std::string(); }

}  // namespace

StationHealth StationHealth::parse(const std::string& payload) {
    StationHealth h;
    // A status is a few hundred bytes; anything far larger is no status of ours.
    constexpr std::size_t kMaxStatusBytes = 64 * 1024;
    const auto json = network::BoundedJson::parse(payload, h.problem, kMaxStatusBytes);
    if (!json || !json->is_object()) {
        // A reason is supplied only when the parser left none, e.g. for valid JSON that is an
        // array.
        if (h.problem.empty()) h.problem = "not a JSON object";
        return h;
    }
    h.readable = true;
    // An empty or missing state keeps the default "unknown"; texts from the station are cut to a
    // bounded length.
    if (const std::string state = textOf(member(*json, "state")); !state.empty()) h.state = state.substr(0, 32);
    h.time = timeOf(member(*json, "time"));
    h.lastSecond = timeOf(member(*json, "lastSecond"));
    h.diskDaysLeft = numberOf(member(*json, "diskDaysLeft"));
    h.clockOffsetSeconds = numberOf(member(*json, "clockOffsetSeconds"));
    h.clockLimitSeconds = numberOf(member(*json, "clockLimitSeconds"));
    if (const Json* e = member(*json, "clockOffsetExceeded"); e != nullptr && e->is_boolean())
        h.clockOffsetExceeded = e->get<bool>();
    h.mqttBacklog = numberOf(member(*json, "mqttBacklog"));
    h.port = textOf(member(*json, "port")).substr(0, 200);
    h.version = textOf(member(*json, "version")).substr(0, 64);
    // The day's counters: in "counters", or beside the other members.
    const Json* counters = member(*json, "counters");
    // Prefers the member inside a "counters" object, and falls back to the top level when that
    // object is absent, is not an object or has no number for the key.
    const auto counter = [&](const char* key) {
        if (counters != nullptr && counters->is_object())
            if (auto v = numberOf(member(*counters, key))) return v;
        return numberOf(member(*json, key));
    };
    h.secondsRecorded = counter("secondsRecorded");
    h.secondsMissing = counter("secondsMissing");
    // Older stations call this counter secondsLost; it is used only when secondsMissing is absent.
    if (!h.secondsMissing) h.secondsMissing = counter("secondsLost");
    h.samplesFilled = counter("samplesFilled");
    h.frameErrors = counter("frameErrors");
    return h;
}

}  // namespace zuva::web
