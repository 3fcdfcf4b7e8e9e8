#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "products/FieldValue.h"

namespace zuva::web {

// A request of the data service, checked: what `GET /ws/data/` asks for, in the
// parameters of the USGS geomagnetism web service.
struct DataQuery {
    enum class Format { Iaga2002, Json };

    std::string code;                      // as given, checked against the archive later
    std::int64_t startMs = 0;              // as asked, both ends included
    std::int64_t endMs = 0;
    std::int64_t first = 0;                // the first sample time (seconds) in the range
    std::size_t count = 0;                 // samples in the range
    std::vector<std::string> elements;     // upper case; empty: the archive's own
    products::Interval interval = products::Interval::Minute;
    int samplingPeriod = 60;
    std::string dataType = "variation";
    char typeLetter = 'v';
    Format format = Format::Iaga2002;

    // At most this many samples (elements x times) in one answer.
    static constexpr std::size_t kMaxSamples = 345600;
    // The elements an answer may name; the archive's stations record X, Y, Z.
    static bool knownElement(const std::string& element);
    // The elements asked for when the request names none.
    static std::vector<std::string> defaultElements() { return {"X", "Y", "Z", "F"}; }

    std::size_t elementCount() const { return elements.empty() ? 4 : elements.size(); }
};

// A parameter that could not be taken: its name and a sentence for the client.
struct QueryError {
    std::string parameter;
    std::string message;
};

class DataQueryParser {
public:
    using Params = std::multimap<std::string, std::string>;

    // The format alone, so that an error can be answered in it (iaga2002 when the
    // format itself is wrong).
    static DataQuery::Format format(const Params& params);
    // `now`: UTC seconds, for the default range (today).
    static std::variant<DataQuery, QueryError> parse(const Params& params, std::int64_t now);
};

}  // namespace zuva::web
