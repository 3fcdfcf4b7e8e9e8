#include "products/IagaFormat.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "recording/UtcCalendar.h"

namespace zuva::products {

namespace {

constexpr std::size_t kValueColumn = 24;  // column 25, counted from 0
constexpr std::size_t kValueWidth = 45;   // columns 25..69

// `width` decimal digits of a value from 0 to 10^width - 1, with leading zeros.
void putDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// A value rounded to hundredths as printf rounds it: to the nearest of the exact
// binary value, ties to even. 100 * value rounds to p; p lies a whole ulp or more from
// any half-integer it is not equal to, so only at p == n + 0.5 does the rounding error
// e (exact from one fused multiply-add) decide. Returns false for values of 2^50
// hundredths or more, which no field holds.
bool hundredths(double magnitude, std::uint64_t& out) {
    const double p = magnitude * 100.0;
    if (!(p < 0x1p50)) return false;
    auto m = static_cast<std::uint64_t>(p);  // p >= 0: truncated is its floor
    const double fraction = p - static_cast<double>(m);  // exact
    if (fraction > 0.5) {
        ++m;
    } else if (fraction == 0.5) {
        const double e = std::fma(magnitude, 100.0, -p);
        if (e > 0 || (e == 0 && (m & 1) == 1)) ++m;
    }
    out = m;
    return true;
}

// A value as " %9.2f" writes it, 10 characters, or 99999.00 when it is not finite or
// does not fit.
void putField(char* out, double value) {
    bool negative = std::signbit(value);  // printf writes -0.00 for a negative that rounds to 0
    std::uint64_t m = 0;
    // F9.2: nine characters at most, the sign among them.
    if (!std::isfinite(value) || !hundredths(std::fabs(value), m) || m > (negative ? 9999999u : 99999999u)) {
        m = static_cast<std::uint64_t>(IagaFormat::kMissing) * 100;
        negative = false;
    }
    // Written from the right end of the field, the blanks last.
    int i = 9;
    out[i--] = static_cast<char>('0' + m % 10);
    out[i--] = static_cast<char>('0' + m / 10 % 10);
    out[i--] = '.';
    std::uint64_t whole = m / 100;
    do {
        out[i--] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (negative) out[i--] = '-';
    for (; i >= 0; --i) out[i] = ' ';
}

std::string framed(std::string body) {
    if (body.size() > IagaFormat::kRecordLength - 1) body.resize(IagaFormat::kRecordLength - 1);
    body.append(IagaFormat::kRecordLength - 1 - body.size(), ' ');
    body += "|\n";
    return body;
}

}  // namespace

std::string IagaFormat::intervalTypeText(Interval interval) {
    return interval == Interval::Second ? "1-second" : "1-minute (00:15-01:45)";
}

std::string IagaFormat::headerRecord(std::string_view label, std::string_view value) {
    std::string body = " ";
    body += label;
    if (body.size() < kValueColumn) body.append(kValueColumn - body.size(), ' ');
    body += value.substr(0, kValueWidth);
    return framed(std::move(body));
}

std::string IagaFormat::commentRecords(std::string_view text) {
    // " # " then up to 66 characters of text, broken at a blank where one is near.
    constexpr std::size_t kWidth = kRecordLength - 1 - 3;
    std::string out;
    do {
        std::size_t take = text.size();
        if (take > kWidth) {
            take = kWidth;
            const std::size_t blank = text.substr(0, kWidth + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > kWidth / 2) take = blank;
        }
        out += framed(" # " + std::string(text.substr(0, take)));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    } while (!text.empty());
    return out;
}

std::string IagaFormat::headerText(const IagaHeader& h) {
    const std::string values[12] = {h.format,    h.source,   h.stationName,      h.iagaCode,
                                    h.latitude,  h.longitude, h.elevation,        h.reported,
                                    h.orientation, h.digitalSampling, h.intervalType, h.dataType};
    std::string out;
    for (std::size_t i = 0; i < 12; ++i) out += headerRecord(kLabels[i], values[i]);
    for (const std::string& c : h.comments) out += commentRecords(c);
    out += columnHeader(h.iagaCode, h.elements());
    return out;
}

std::string IagaFormat::columnHeader(const std::string& code, const std::array<std::string, 4>& elements) {
    std::string body = "DATE       TIME         DOY     ";
    for (std::size_t i = 0; i < 4; ++i) {
        std::string name = code + elements[i];
        if (i < 3) name.resize(10, ' ');
        body += name;
    }
    return framed(std::move(body));
}

std::string IagaFormat::field(double value) {
    char text[10];
    putField(text, value);
    return std::string(text, sizeof text);
}

std::string IagaFormat::dataRecord(const FieldValue& value) { return dataRecord(value, kNotRecorded); }

std::string IagaFormat::dataRecord(const FieldValue& value, double fourth) {
    std::string out;
    appendDataRecord(out, value, fourth);
    return out;
}

void IagaFormat::appendDataRecord(std::string& out, const FieldValue& value, double fourth) {
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(value.time);
    // "YYYY-MM-DD hh:mm:ss.000 DDD   ", then four fields and the line's end.
    constexpr std::size_t kHead = 30;
    char line[kHead + 4 * 10 + 1];
    if (t.year >= 0 && t.year <= 9999) {
        putDigits(line, t.year, 4);
        line[4] = '-';
        putDigits(line + 5, t.month, 2);
        line[7] = '-';
        putDigits(line + 8, t.day, 2);
        line[10] = ' ';
        putDigits(line + 11, t.hour, 2);
        line[13] = ':';
        putDigits(line + 14, t.minute, 2);
        line[16] = ':';
        putDigits(line + 17, t.second, 2);
        const char tail[] = ".000 ";
        for (std::size_t i = 0; i < 5; ++i) line[19 + i] = tail[i];
        putDigits(line + 24, recording::UtcCalendar::dayOfYear(t.year, t.month, t.day), 3);
        line[27] = line[28] = line[29] = ' ';
    } else {
        // Out of the four-digit years: as wide as printf makes it.
        char head[64];
        const int n = std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.000 %03d   ", t.year, t.month,
                                    t.day, t.hour, t.minute, t.second,
                                    recording::UtcCalendar::dayOfYear(t.year, t.month, t.day));
        out.append(head, static_cast<std::size_t>(n));
        for (const double v : {value.x, value.y, value.z, fourth}) out += field(v);
        out += '\n';
        return;
    }
    putField(line + kHead, value.x);
    putField(line + kHead + 10, value.y);
    putField(line + kHead + 20, value.z);
    putField(line + kHead + 30, fourth);
    line[kHead + 40] = '\n';
    out.append(line, sizeof line);
}

void IagaFormat::appendMissingRecords(std::string& out, std::int64_t from, std::int64_t step, std::size_t count) {
    out.reserve(out.size() + count * (kRecordLength + 1));
    std::string record;
    std::int64_t recordDay = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = from + static_cast<std::int64_t>(i) * step;
        const std::int64_t day = recording::UtcCalendar::dayStart(t);
        if (record.empty() || day != recordDay) {
            record = dataRecord({t, std::nan(""), std::nan(""), std::nan("")});
            recordDay = day;
        } else {
            // "YYYY-MM-DD hh:mm:ss": the time of day in columns 12 to 19.
            const auto second = static_cast<int>(t - day);
            const int parts[3] = {second / 3600, second / 60 % 60, second % 60};
            for (int k = 0; k < 3; ++k) {
                record[11 + 3 * k] = static_cast<char>('0' + parts[k] / 10);
                record[12 + 3 * k] = static_cast<char>('0' + parts[k] % 10);
            }
        }
        out += record;
    }
}

std::string IagaFormat::fileName(const std::string& code, std::int64_t dayTime, char typeLetter, Interval interval) {
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(dayTime);
    std::string lowerCode = code;
    for (char& c : lowerCode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    const char* kind = interval == Interval::Second ? "sec" : "min";
    return lowerCode + date + static_cast<char>(std::tolower(static_cast<unsigned char>(typeLetter))) + kind + "." + kind;
}

}  // namespace zuva::products
