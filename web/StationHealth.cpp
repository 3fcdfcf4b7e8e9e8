#include "web/StationHealth.h"

#include "network/JsonValue.h"
#include "network/UtcTime.h"

namespace zuva::web {

namespace {

std::optional<std::int64_t> timeOf(const network::JsonValue* v) {
    if (v == nullptr || !v->isString()) return std::nullopt;
    const auto t = network::UtcTime::parseIso(v->string());
    if (!t) return std::nullopt;
    return t->toEpoch();
}

std::optional<double> numberOf(const network::JsonValue* v) {
    if (v == nullptr || !v->isNumber()) return std::nullopt;
    return v->number();
}

std::string textOf(const network::JsonValue* v) { return v != nullptr && v->isString() ? v->string() : std::string(); }

}  // namespace

StationHealth StationHealth::parse(const std::string& payload) {
    StationHealth h;
    const auto json = network::JsonValue::parse(payload, h.problem);
    if (!json || !json->isObject()) {
        if (h.problem.empty()) h.problem = "not a JSON object";
        return h;
    }
    h.readable = true;
    if (const std::string state = textOf(json->member("state")); !state.empty()) h.state = state.substr(0, 32);
    h.time = timeOf(json->member("time"));
    h.lastSecond = timeOf(json->member("lastSecond"));
    h.diskDaysLeft = numberOf(json->member("diskDaysLeft"));
    h.clockOffsetSeconds = numberOf(json->member("clockOffsetSeconds"));
    h.clockLimitSeconds = numberOf(json->member("clockLimitSeconds"));
    if (const network::JsonValue* e = json->member("clockOffsetExceeded");
        e != nullptr && e->type() == network::JsonValue::Type::Boolean)
        h.clockOffsetExceeded = e->boolean();
    h.mqttBacklog = numberOf(json->member("mqttBacklog"));
    h.port = textOf(json->member("port")).substr(0, 200);
    h.version = textOf(json->member("version")).substr(0, 64);
    // The day's counters: in "counters", or beside the other members.
    const network::JsonValue* counters = json->member("counters");
    const auto counter = [&](const char* key) {
        if (counters != nullptr && counters->isObject())
            if (auto v = numberOf(counters->member(key))) return v;
        return numberOf(json->member(key));
    };
    h.secondsRecorded = counter("secondsRecorded");
    h.secondsMissing = counter("secondsMissing");
    if (!h.secondsMissing) h.secondsMissing = counter("secondsLost");
    h.samplesFilled = counter("samplesFilled");
    h.frameErrors = counter("frameErrors");
    return h;
}

}  // namespace zuva::web
