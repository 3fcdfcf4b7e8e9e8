#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuva::web {

// The ISO 8601 times of the data service, in milliseconds since 1970 UTC.
class IsoTime {
public:
    // "2026-03-14", "2026-03-14T10:20", "2026-03-14T10:20:30", with an optional
    // fraction of the second (up to 9 digits, cut to milliseconds) and an optional
    // "Z" or "+00:00"; a blank may stand for the "T". Years 1900..9999; nullopt for
    // anything else, including other time zones and impossible dates.
    static std::optional<std::int64_t> parseMs(std::string_view text);
    // "2026-03-14T10:20:30.000Z"
    static std::string formatMs(std::int64_t ms);
    // "2026-03-14T10:20:30Z"
    static std::string format(std::int64_t seconds);
};

}  // namespace zuva::web
