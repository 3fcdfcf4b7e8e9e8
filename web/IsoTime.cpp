#include "web/IsoTime.h"

#include <cstdio>

#include "recording/UtcCalendar.h"

namespace zuva::web {

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> IsoTime::parseMs(std::string_view s) {
    if (s.size() > 40) return std::nullopt;
    recording::UtcDateTime t;
    if (!digits(s, 0, 4, t.year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, t.month) || s[7] != '-' ||
        !digits(s, 8, 2, t.day))
        return std::nullopt;
    if (t.year < 1900 || !recording::UtcCalendar::validDate(t.year, t.month, t.day)) return std::nullopt;
    std::size_t at = 10;
    int ms = 0;
    if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
        if (!digits(s, at + 1, 2, t.hour) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, t.minute))
            return std::nullopt;
        at += 6;
        if (at < s.size() && s[at] == ':') {
            if (!digits(s, at + 1, 2, t.second)) return std::nullopt;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                std::size_t n = 0;
                ++at;
                while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                    if (n < 3) ms = ms * 10 + (s[at] - '0');
                    ++n;
                    ++at;
                }
                if (n == 0 || n > 9) return std::nullopt;
                for (; n < 3; ++n) ms *= 10;
            }
        }
        if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    }
    const std::string_view zone = s.substr(at);
    if (!(zone.empty() || zone == "Z" || zone == "z" || zone == "+00:00" || zone == "+0000")) return std::nullopt;
    return recording::UtcCalendar::toEpoch(t) * 1000 + ms;
}

std::string IsoTime::formatMs(std::int64_t ms) {
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, static_cast<int>(ms - seconds * 1000));
    return text;
}

std::string IsoTime::format(std::int64_t seconds) {
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace zuva::web
