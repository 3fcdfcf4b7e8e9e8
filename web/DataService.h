#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/ArchiveReader.h"
#include "web/DataQuery.h"
#include "web/JsonColumns.h"
#include "web/WebResponse.h"

namespace zuva::web {

// `GET /ws/data/` and `GET /ws/observatories/`: the archive through the USGS
// geomagnetism web service's API.
class DataService {
public:
    using Log = std::function<void(const std::string&)>;

    DataService(archive::ArchiveReader& archive, std::string network);
    // Where the reason goes when the archive cannot be read (the client gets a 500 without paths).
    void setLog(Log log) { log_ = std::move(log); }

    // `now` in UTC seconds; `url` is echoed in the JSON metadata.
    WebResponse data(const DataQueryParser::Params& params, std::int64_t now, const std::string& url);
    // Every station of the archive as a GeoJSON FeatureCollection.
    WebResponse observatories();
    // One station as a GeoJSON Feature; 404 for a code the archive does not have.
    WebResponse observatory(const std::string& code);

    // A range that reaches the last hour may still change: it is not to be cached.
    static std::string cacheControl(std::int64_t endMs, std::int64_t now);

private:
    WebResponse error(DataQuery::Format format, const QueryError& e, std::int64_t now, const std::string& url) const;

    archive::ArchiveReader& archive_;
    std::string network_;
    Log log_;
    JsonColumnCache columns_;
};

}  // namespace zuva::web
