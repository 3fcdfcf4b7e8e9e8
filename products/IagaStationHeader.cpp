/*
 * Builds the IAGA-2002 header of a station. Latitude, longitude and elevation are each taken from
 * the station settings when set; otherwise they come from the parsed position texts, within range
 * checks. Both sources are formatted with a fixed number of decimals. degrees and metres parse
 * through the shared number helper, and comments supplies the comment records for the interval.
 */
#include "products/IagaStationHeader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "products/IagaFormat.h"

namespace zuva::products {

namespace {

// Trims spaces at both ends, then requires from_chars to consume everything left. So "12.5x" gives
// nullopt, and so does an infinite or NaN result.
std::optional<double> number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fixed-point text: fixed(12.3456, 3) gives "12.346", and fixed(545.4, 0) gives "545".
std::string fixed(double v, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace

std::optional<double> IagaStationHeader::degrees(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    // The hemisphere letter is accepted in either case. The sign comes only from this letter,
    // which is why a negative number before it is rejected below.
    const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
    if (h == 'N' || h == 'S' || h == 'E' || h == 'W') {
        const auto v = number(s.substr(0, s.size() - 1));
        if (!v || *v < 0) return std::nullopt;
        // Worked example: "4807.0380N" gives v = 4807.038, whole = 48 and minutes = 7.038, so the
        // result is 48 + 7.038/60 ≈ 48.1173. A minutes part of 60 or more, such as "4860.0N",
        // gives nullopt.
        const double whole = std::floor(*v / 100.0);
        const double minutes = *v - whole * 100.0;
        if (minutes >= 60.0) return std::nullopt;
        const double deg = whole + minutes / 60.0;
        return (h == 'S' || h == 'W') ? -deg : deg;
    }
    // Without a hemisphere letter the text is plain decimal degrees, and its own sign is kept.
    return number(s);
}

std::optional<double> IagaStationHeader::metres(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == 'M' || s.back() == 'm')) s.remove_suffix(1);
    return number(s);
}

std::vector<std::string> IagaStationHeader::comments(Interval interval, int recordedRate) {
    if (interval == Interval::Second) {
        const std::string from =
            recordedRate > 0 ? "the " + std::to_string(recordedRate) + " Hz record" : std::string("the recorded samples");
        return {"One-second values centred on the UTC second, low-pass filtered from " + from +
                    " (pass band DC to 0.2 Hz, 24 s wide).",
                "F is not recorded (88888.00); 99999.00 marks a missing value."};
    }
    return {"One-minute values centred on the minute from the one-second values with INTERMAGNET's "
            "91-point Gaussian filter.",
            "F is not recorded (88888.00); 99999.00 marks a missing value."};
}

IagaHeader IagaStationHeader::make(const settings::StationSettings& station, const PositionTexts& position,
                                   Interval interval, int recordedRate) {
    IagaHeader h;
    h.source = station.institute;
    h.stationName = station.name;
    h.iagaCode = station.iagaCode;
    std::string latitude, longitude, elevation;
    if (station.latitude) {
        latitude = fixed(*station.latitude, 3);
    } else if (const auto v = degrees(position.latitude); v && std::fabs(*v) <= 90) {
        latitude = fixed(*v, 3);
    }
    if (station.longitude) {
        longitude = fixed(*station.longitude, 3);
    } else if (const auto v = degrees(position.longitude); v && std::fabs(*v) <= 360) {
        // A parsed west value such as -11.5 becomes 348.500. A longitude from the settings is
        // written as it stands, without this shift.
        longitude = fixed(*v < 0 ? *v + 360.0 : *v, 3);  // degrees east, 0..360
    }
    if (station.elevation) {
        elevation = fixed(*station.elevation, 0);
    } else if (const auto v = metres(position.altitude)) {
        elevation = fixed(*v, 0);
    }
    h.latitude = latitude;
    h.longitude = longitude;
    h.elevation = elevation;
    h.orientation = station.orientation;
    h.dataType = station.dataType;
    h.intervalType = IagaFormat::intervalTypeText(interval);
    // recordedRate is passed through only to the comment text; 0 or less gives the generic
    // wording.
    h.comments = comments(interval, recordedRate);
    return h;
}

}  // namespace zuva::products
