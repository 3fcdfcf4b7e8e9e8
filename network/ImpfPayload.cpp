#include "network/ImpfPayload.h"

#include <cmath>

#include "network/BoundedJson.h"
#include "network/JsonWriter.h"
#include "products/IagaFormat.h"
#include "network/UtcTime.h"

namespace zuva::network {

namespace {

// nT to two decimals, as the IAGA-2002 files carry them; null for a missing value.
void writeArray(JsonWriter& w, const char* name, const std::vector<double>& values) {
    w.key(name).beginArray();
    for (const double v : values) w.fixed(v, 2);
    w.endArray();
}

bool readArray(const nlohmann::json& root, const char* name, std::vector<double>& out, std::string& problem) {
    const auto array = root.find(name);
    if (array == root.end() || !array->is_array()) {
        problem = std::string("no array ") + name;
        return false;
    }
    out.reserve(array->size());
    for (const auto& item : *array) {
        if (item.is_null()) {
            out.push_back(std::nan(""));
        } else if (item.is_number() && std::isfinite(item.get<double>())) {
            out.push_back(item.get<double>());
        } else {
            problem = std::string("an item of ") + name + " is neither a number nor null";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ImpfPayload::compose(const StationMetadata* metadata) const {
    const bool seconds = interval == products::Interval::Second;
    JsonWriter w;
    w.beginObject().key("startDate").string(UtcTime::fromEpoch(start).iso(seconds));
    writeArray(w, "geomagneticFieldX", x);
    writeArray(w, "geomagneticFieldY", y);
    writeArray(w, "geomagneticFieldZ", z);
    if (metadata != nullptr) {
        if (!metadata->name.empty()) w.key("name").string(metadata->name);
        if (!metadata->institute.empty()) w.key("institute").string(metadata->institute);
        // Coordinates with six significant digits, as the station's settings give them.
        if (metadata->latitude) w.key("latitude").general(*metadata->latitude, 6);
        if (metadata->longitude) w.key("longitude").general(*metadata->longitude, 6);
        if (metadata->elevation) w.key("elevation").general(*metadata->elevation, 6);
        if (!metadata->orientation.empty()) w.key("sensorOrientation").string(metadata->orientation);
        if (!metadata->digitalSampling.empty()) w.key("digitalSampling").string(metadata->digitalSampling);
        w.key("dataIntervalType").string(products::IagaFormat::intervalTypeText(interval));
        const std::vector<std::string>& comments = seconds ? metadata->secondComments : metadata->minuteComments;
        if (!comments.empty()) {
            w.key("comments").beginArray();
            for (const auto& c : comments) w.string(c);
            w.endArray();
        }
    }
    return w.endObject().take();
}

std::optional<ImpfPayload> ImpfPayload::parse(products::Interval interval, const std::string& json,
                                              std::string& problem) {
    const auto root = BoundedJson::parse(json, problem);
    if (!root) return std::nullopt;
    if (!root->is_object()) {
        problem = "the payload is no JSON object";
        return std::nullopt;
    }
    const auto startDate = root->find("startDate");
    if (startDate == root->end() || !startDate->is_string()) {
        problem = "no startDate";
        return std::nullopt;
    }
    const std::string& startText = startDate->get_ref<const std::string&>();
    const auto start = UtcTime::parseIso(startText);
    const bool seconds = interval == products::Interval::Second;
    if (!start || (!seconds && start->second != 0)) {
        problem = "startDate " + startText.substr(0, 64) + " is no time of " + (seconds ? "a second" : "a minute");
        return std::nullopt;
    }
    ImpfPayload p;
    p.interval = interval;
    p.start = start->toEpoch();
    if (!readArray(*root, "geomagneticFieldX", p.x, problem) || !readArray(*root, "geomagneticFieldY", p.y, problem) ||
        !readArray(*root, "geomagneticFieldZ", p.z, problem))
        return std::nullopt;
    if (p.x.size() != p.y.size() || p.x.size() != p.z.size()) {
        problem = "the arrays have different lengths";
        return std::nullopt;
    }
    return p;
}

}  // namespace zuva::network
