#include "network/SpanRequest.h"

#include "network/BoundedJson.h"
#include "network/JsonWriter.h"
#include "network/UtcTime.h"

namespace zuva::network {

std::optional<SpanRequest> SpanRequest::parse(const std::string& payload, std::string& problem) {
    const auto json = BoundedJson::parse(payload, problem);
    if (!json) return std::nullopt;
    if (!json->is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    const auto text = [&](const char* key) -> const std::string* {
        const auto v = json->find(key);
        return v != json->end() && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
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

namespace {

// The members of a request, in an object left open for the answer's.
void writeSpan(JsonWriter& w, const SpanRequest& r) {
    w.beginObject().key("cadence").string(r.cadence());
    w.key("from").string(UtcTime::fromEpoch(r.from).iso(true));
    w.key("to").string(UtcTime::fromEpoch(r.to).iso(true));
}

}  // namespace

std::string SpanRequest::compose() const {
    JsonWriter w;
    writeSpan(w, *this);
    return w.endObject().take();
}

std::string SpanRequest::answer(const std::string& held, std::size_t values, const std::string& reason) const {
    JsonWriter w;
    writeSpan(w, *this);
    w.key("held").string(held).key("values").integer(static_cast<std::uint64_t>(values));
    if (!reason.empty()) w.key("reason").string(reason);
    return w.endObject().take();
}

std::optional<SpanAnswer> SpanRequest::parseAnswer(const std::string& payload, std::string& problem) {
    const auto json = BoundedJson::parse(payload, problem);
    if (!json) return std::nullopt;
    if (!json->is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    SpanAnswer out;
    const auto held = json->find("held");
    if (held == json->end() || !held->is_string() ||
        (*held != "values" && *held != "nothing" && *held != "refused")) {
        problem = "held is not \"values\", \"nothing\" or \"refused\"";
        return std::nullopt;
    }
    out.held = held->get<std::string>();
    const auto values = json->find("values");
    const bool whole = values != json->end() &&
                       (values->is_number_unsigned() ||
                        (values->is_number_integer() && values->get<std::int64_t>() >= 0) ||
                        (values->is_number_float() && values->get<double>() >= 0 &&
                         values->get<double>() <= 1e9 &&
                         values->get<double>() == static_cast<double>(static_cast<std::size_t>(values->get<double>()))));
    if (!whole || (values->is_number_integer() && values->get<std::uint64_t>() > 1000000000u)) {
        problem = "values is not a whole number";
        return std::nullopt;
    }
    out.values = values->is_number_float() ? static_cast<std::size_t>(values->get<double>())
                                           : static_cast<std::size_t>(values->get<std::uint64_t>());
    if (const auto reason = json->find("reason"); reason != json->end() && reason->is_string())
        out.reason = reason->get<std::string>().substr(0, 300);
    if (json->contains("cadence") || json->contains("from") || json->contains("to")) {
        out.span = parse(payload, problem);
        if (!out.span) return std::nullopt;
    } else if (out.held != "refused") {
        problem = "no span named";
        return std::nullopt;
    }
    return out;
}

std::string SpanRequest::unreadable(const std::string& reason) {
    JsonWriter w;
    w.beginObject().key("held").string("refused").key("values").integer(std::uint64_t{0}).key("reason").string(reason);
    return w.endObject().take();
}

}  // namespace zuva::network
