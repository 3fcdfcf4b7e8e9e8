#include "network/SpanRequest.h"

#include "network/JsonValue.h"
#include "network/UtcTime.h"

namespace zuva::network {

std::optional<SpanRequest> SpanRequest::parse(const std::string& payload, std::string& problem) {
    const auto json = JsonValue::parse(payload, problem);
    if (!json) return std::nullopt;
    if (!json->isObject()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    const auto text = [&](const char* key) -> const std::string* {
        const JsonValue* v = json->member(key);
        return v != nullptr && v->isString() ? &v->string() : nullptr;
    };
    SpanRequest r;
    const std::string* cadence = text("cadence");
    if (cadence == nullptr || (*cadence != "pt1s" && *cadence != "pt1m")) {
        problem = "cadence is not \"pt1s\" or \"pt1m\"";
        return std::nullopt;
    }
    r.interval = *cadence == "pt1s" ? products::Interval::Second : products::Interval::Minute;
    for (const auto& [key, into] : {std::pair<const char*, std::int64_t*>{"from", &r.from}, {"to", &r.to}}) {
        const std::string* t = text(key);
        const auto time = t != nullptr ? UtcTime::parseIso(*t) : std::nullopt;
        if (!time) {
            problem = std::string(key) + " is not a time like 2026-03-14T00:00:00";
            return std::nullopt;
        }
        *into = time->toEpoch();
    }
    const std::int64_t step = r.interval == products::Interval::Second ? 1 : 60;
    if (r.from % step != 0 || r.to % step != 0) {
        problem = "from and to are not whole minutes";
        return std::nullopt;
    }
    if (r.from > r.to) {
        problem = "from is after to";
        return std::nullopt;
    }
    const std::int64_t most = r.interval == products::Interval::Second ? kMaxSecondSpan : kMaxMinuteSpan;
    if (r.to - r.from + step > most) {
        problem = r.interval == products::Interval::Second ? "more than a day of seconds"
                                                           : "more than 31 days of minutes";
        return std::nullopt;
    }
    return r;
}

std::string SpanRequest::compose() const {
    return "{\"cadence\":\"" + cadence() + "\",\"from\":\"" + UtcTime::fromEpoch(from).iso(true) + "\",\"to\":\"" +
           UtcTime::fromEpoch(to).iso(true) + "\"}";
}

std::string SpanRequest::answer(const std::string& held, std::size_t values, const std::string& reason) const {
    std::string out = compose();
    out.pop_back();
    out += ",\"held\":" + JsonValue::quote(held) + ",\"values\":" + std::to_string(values);
    if (!reason.empty()) out += ",\"reason\":" + JsonValue::quote(reason);
    return out + "}";
}

std::optional<SpanAnswer> SpanRequest::parseAnswer(const std::string& payload, std::string& problem) {
    const auto json = JsonValue::parse(payload, problem);
    if (!json) return std::nullopt;
    if (!json->isObject()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    SpanAnswer out;
    const JsonValue* held = json->member("held");
    if (held == nullptr || !held->isString() ||
        (held->string() != "values" && held->string() != "nothing" && held->string() != "refused")) {
        problem = "held is not \"values\", \"nothing\" or \"refused\"";
        return std::nullopt;
    }
    out.held = held->string();
    const JsonValue* values = json->member("values");
    if (values == nullptr || !values->isNumber() || values->number() < 0 || values->number() > 1e9 ||
        values->number() != static_cast<double>(static_cast<std::size_t>(values->number()))) {
        problem = "values is not a whole number";
        return std::nullopt;
    }
    out.values = static_cast<std::size_t>(values->number());
    if (const JsonValue* reason = json->member("reason"); reason != nullptr && reason->isString())
        out.reason = reason->string().substr(0, 300);
    if (json->member("cadence") != nullptr || json->member("from") != nullptr || json->member("to") != nullptr) {
        out.span = parse(payload, problem);
        if (!out.span) return std::nullopt;
    } else if (out.held != "refused") {
        problem = "no span named";
        return std::nullopt;
    }
    return out;
}

std::string SpanRequest::unreadable(const std::string& reason) {
    return "{\"held\":\"refused\",\"values\":0,\"reason\":" + JsonValue::quote(reason) + "}";
}

}  // namespace zuva::network
