#include "web/DataService.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "products/IagaFormat.h"
#include "web/DataAnswer.h"
#include "web/HeaderNumber.h"
#include "web/IsoTime.h"

namespace zuva::web {

namespace {

nlohmann::json feature(const std::string& code, const products::IagaHeader& h) {
    return {{"type", "Feature"},
            {"id", code},
            {"properties",
             {{"name", h.stationName}, {"agency", h.source}, {"agency_name", h.source}, {"sensor_orientation", h.orientation}}},
            {"geometry",
             {{"type", "Point"},
              {"coordinates", nlohmann::json::array({headerNumber(h.longitude), headerNumber(h.latitude), headerNumber(h.elevation)})}}}};
}

}  // namespace

DataService::DataService(archive::ArchiveReader& archive, std::string network)
    : archive_(archive), network_(std::move(network)) {}

std::string DataService::cacheControl(std::int64_t endMs, std::int64_t now) {
    return endMs >= (now - 3600) * 1000 ? "no-cache" : "max-age=60";
}

WebResponse DataService::error(DataQuery::Format format, const QueryError& e, std::int64_t now,
                               const std::string& url) const {
    WebResponse r;
    r.status = 400;
    if (format == DataQuery::Format::Json) {
        r.contentType = WebResponse::kJson;
        r.body = nlohmann::json{{"type", "Error"},
                                {"metadata",
                                 {{"status", 400},
                                  {"generated", IsoTime::format(now)},
                                  {"url", url},
                                  {"title", "Bad Request"},
                                  {"parameter", e.parameter},
                                  {"error", e.message}}}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } else {
        r.body = "Error 400: Bad Request\n\n" + e.message + "\n";
    }
    return r;
}

WebResponse DataService::data(const DataQueryParser::Params& params, std::int64_t now, const std::string& url) {
    const auto parsed = DataQueryParser::parse(params, now);
    const auto format = DataQueryParser::format(params);
    if (const auto* e = std::get_if<QueryError>(&parsed)) return error(format, *e, now, url);
    const DataQuery& q = std::get<DataQuery>(parsed);
    // The code is three letters by now; only a station of the archive goes on.
    if (!archive_.hasStation(q.code))
        return error(q.format, {"id", "Bad id value '" + q.code + "': no such station in the archive"}, now, url);

    WebResponse r;
    try {
        const archive::ArchiveSlice slice = archive_.slice(q.code, q.interval, q.typeLetter, q.first, q.count);
        products::IagaHeader header;
        if (const auto* own = slice.header()) {
            header = *own;
        } else if (auto station = archive_.header(q.code)) {
            header = *station;
        } else {
            header.iagaCode = q.code;
        }
        const DataAnswer answer(q, slice, std::move(header), &columns_);
        if (q.format == DataQuery::Format::Json) {
            r.contentType = WebResponse::kJson;
            r.body = answer.json(network_, now, url);
        } else {
            r.body = answer.iaga2002();
        }
    } catch (const std::exception& e) {
        r.status = 500;
        r.contentType = WebResponse::kText;
        if (log_) log_(std::string("Data request for ") + q.code + " failed: " + e.what());
        r.body = "Error 500: the archive of " + q.code + " could not be read; zuva-web's log says why\n";
        r.cacheControl = "no-cache";
        return r;
    }
    r.cacheControl = cacheControl(q.endMs, now);
    return r;
}

WebResponse DataService::observatories() {
    nlohmann::json features = nlohmann::json::array();
    for (const std::string& code : archive_.stations()) {
        products::IagaHeader h;
        if (auto header = archive_.header(code)) h = *header;
        features.push_back(feature(code, h));
    }
    WebResponse r;
    r.contentType = WebResponse::kGeoJson;
    r.cacheControl = "max-age=60";
    r.body = nlohmann::json{{"type", "FeatureCollection"}, {"features", features}}.dump(
                 -1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return r;
}

WebResponse DataService::observatory(const std::string& code) {
    WebResponse r;
    if (!archive_.hasStation(code)) {
        r.status = 404;
        r.body = "Error 404: no such station in the archive\n";
        return r;
    }
    products::IagaHeader h;
    if (auto header = archive_.header(code)) h = *header;
    r.contentType = WebResponse::kGeoJson;
    r.cacheControl = "max-age=60";
    r.body = feature(archive::ArchiveLayout::upper(code), h).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return r;
}

}  // namespace zuva::web
