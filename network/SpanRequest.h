#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "products/FieldValue.h"

namespace zuva::network {

// A request for the values of a span, as the collector publishes it on
// zuva/<code>/request: {"cadence":"pt1s","from":"2026-03-14T00:00:00","to":"2026-03-14T23:59:59"}
// (both ends included), and the station's answer on zuva/<code>/answer, sent after
// the values: the span and what the station held ("values", "nothing" or "refused",
// with the number of values or the reason).
struct SpanAnswer;

struct SpanRequest {
    products::Interval interval = products::Interval::Second;
    std::int64_t from = 0;
    std::int64_t to = 0;

    // The most one request may ask for: a day of seconds, 31 days of minutes.
    static constexpr std::int64_t kMaxSecondSpan = 86400;
    static constexpr std::int64_t kMaxMinuteSpan = 31 * 86400;

    // Refuses (nullopt, reason in `problem`) anything but such an object with a known
    // cadence, times on the cadence, `from` not after `to`, and a span within the limits.
    static std::optional<SpanRequest> parse(const std::string& payload, std::string& problem);
    std::string compose() const;
    std::string cadence() const { return interval == products::Interval::Second ? "pt1s" : "pt1m"; }

    std::string answer(const std::string& held, std::size_t values, const std::string& reason) const;

    // Reads back a station's answer as answer() and unreadable() compose it.
    // Refuses (nullopt, reason in `problem`) anything but an answer with a known `held`,
    // a whole number of values and, when it names a span, a span parse() takes.
    static std::optional<SpanAnswer> parseAnswer(const std::string& payload, std::string& problem);
    // The answer to a request that could not be read at all.
    static std::string unreadable(const std::string& reason);
};

// A station's answer as the collector reads it.
struct SpanAnswer {
    std::optional<SpanRequest> span;  // nullopt: the answer to a request that could not be read
    std::string held;                 // "values", "nothing" or "refused"
    std::size_t values = 0;
    std::string reason;
};

}  // namespace zuva::network
