#include "web/DataQuery.h"

#include <algorithm>

#include "archive/ArchiveLayout.h"
#include "recording/UtcCalendar.h"
#include "web/IsoTime.h"

namespace zuva::web {

namespace {

using Params = DataQueryParser::Params;

// A value quoted in an error message: short and printable, whatever the client sent.
std::string shown(const std::string& value) {
    std::string out;
    for (char c : value.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (value.size() > 40) out += "...";
    return "'" + out + "'";
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The one value of a parameter; an error when it is given more than once.
std::optional<std::string> single(const Params& params, const std::string& name, std::optional<QueryError>& error) {
    const auto [from, to] = params.equal_range(name);
    if (from == to) return std::nullopt;
    if (std::next(from) != to && !error) error = QueryError{name, name + " is given more than once"};
    return from->second;
}

}  // namespace

bool DataQuery::knownElement(const std::string& e) {
    static const char* const known[] = {"X", "Y", "Z", "F", "H", "D", "E", "G"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return e == k; });
}

DataQuery::Format DataQueryParser::format(const Params& params) {
    const auto it = params.find("format");
    return it != params.end() && lower(it->second) == "json" ? DataQuery::Format::Json : DataQuery::Format::Iaga2002;
}

std::variant<DataQuery, QueryError> DataQueryParser::parse(const Params& params, std::int64_t now) {
    DataQuery q;
    std::optional<QueryError> error;

    if (const auto f = single(params, "format", error)) {
        const std::string v = lower(*f);
        if (v == "json") {
            q.format = DataQuery::Format::Json;
        } else if (v != "iaga2002") {
            return QueryError{"format", "Bad format value " + shown(*f) + ": use iaga2002 or json"};
        }
    }
    const auto id = single(params, "id", error);
    if (!id) return QueryError{"id", "id is required: the IAGA code of a station, e.g. id=ABC"};
    if (!archive::ArchiveLayout::validCode(*id))
        return QueryError{"id", "Bad id value " + shown(*id) + ": an IAGA code is three letters"};
    q.code = archive::ArchiveLayout::upper(*id);

    if (const auto t = single(params, "type", error)) {
        const auto letter = archive::ArchiveLayout::typeLetter(lower(*t));
        if (!letter)
            return QueryError{"type", "Bad type value " + shown(*t) +
                                          ": use variation, provisional, quasi-definitive or definitive"};
        q.dataType = lower(*t);
        q.typeLetter = *letter;
    }
    if (const auto p = single(params, "sampling_period", error)) {
        if (*p == "1" || *p == "1.0") {
            q.samplingPeriod = 1;
            q.interval = products::Interval::Second;
        } else if (*p == "60" || *p == "60.0") {
            q.samplingPeriod = 60;
            q.interval = products::Interval::Minute;
        } else {
            return QueryError{"sampling_period", "Bad sampling_period value " + shown(*p) + ": use 1 or 60 (seconds)"};
        }
    }

    const auto [efrom, eto] = params.equal_range("elements");
    for (auto it = efrom; it != eto; ++it) {
        std::string_view list = it->second;
        while (true) {
            const std::size_t comma = list.find(',');
            std::string e = archive::ArchiveLayout::upper(list.substr(0, comma));
            e.erase(std::remove(e.begin(), e.end(), ' '), e.end());
            if (!DataQuery::knownElement(e))
                return QueryError{"elements", "Bad elements value " + shown(std::string(list.substr(0, comma))) +
                                                  ": known elements are X, Y, Z, F, H, D, E, G"};
            q.elements.push_back(e);
            if (q.elements.size() > 16) return QueryError{"elements", "at most 16 elements in one request"};
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    if (q.format == DataQuery::Format::Iaga2002 && q.elements.size() > 4)
        return QueryError{"elements", "at most 4 elements in one iaga2002 answer"};

    const auto start = single(params, "starttime", error);
    if (start) {
        const auto ms = IsoTime::parseMs(*start);
        if (!ms) return QueryError{"starttime", "Bad starttime value " + shown(*start) + ": use ISO 8601 UTC, e.g. 2026-03-14T00:00:00Z"};
        q.startMs = *ms;
    } else {
        q.startMs = recording::UtcCalendar::dayStart(now) * 1000;
    }
    if (const auto end = single(params, "endtime", error)) {
        const auto ms = IsoTime::parseMs(*end);
        if (!ms) return QueryError{"endtime", "Bad endtime value " + shown(*end) + ": use ISO 8601 UTC, e.g. 2026-03-14T23:59:59Z"};
        q.endMs = *ms;
    } else {
        q.endMs = q.startMs + 86400 * 1000 - 1;
    }
    if (error) return *error;
    if (q.endMs < q.startMs) return QueryError{"endtime", "endtime is before starttime"};

    const std::int64_t stepMs = q.samplingPeriod * 1000;
    const std::int64_t firstMs = -floorDiv(-q.startMs, stepMs) * stepMs;
    const std::int64_t lastMs = floorDiv(q.endMs, stepMs) * stepMs;
    q.first = firstMs / 1000;
    const std::int64_t count = lastMs >= firstMs ? (lastMs - firstMs) / stepMs + 1 : 0;
    if (count * static_cast<std::int64_t>(q.elementCount()) > static_cast<std::int64_t>(DataQuery::kMaxSamples))
        return QueryError{"endtime", "Request exceeds " + std::to_string(DataQuery::kMaxSamples) + " samples (" +
                                         std::to_string(count) + " times x " + std::to_string(q.elementCount()) +
                                         " elements); ask for a shorter range, fewer elements or sampling_period=60"};
    q.count = static_cast<std::size_t>(count);
    return q;
}

}  // namespace zuva::web
