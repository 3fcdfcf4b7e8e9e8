#include "network/ImpfPayload.h"

#include <cmath>
#include <cstdio>

#include "network/BoundedJson.h"
#include "network/JsonValue.h"
#include "products/IagaFormat.h"
#include "network/UtcTime.h"

namespace zuva::network {

namespace {

// nT to two decimals, as the IAGA-2002 files carry them; null for a missing value.
void appendValue(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    out += buffer;
}

void appendArray(std::string& out, const char* name, const std::vector<double>& values) {
    out += ",\"";
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        appendValue(out, values[i]);
    }
    out += ']';
}

void appendNumber(std::string& out, const char* name, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ",\"%s\":%.6g", name, value);
    out += buffer;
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
    std::string out = "{\"startDate\":\"" + UtcTime::fromEpoch(start).iso(seconds) + "\"";
    appendArray(out, "geomagneticFieldX", x);
    appendArray(out, "geomagneticFieldY", y);
    appendArray(out, "geomagneticFieldZ", z);
    if (metadata != nullptr) {
        if (!metadata->name.empty()) out += ",\"name\":" + JsonValue::quote(metadata->name);
        if (!metadata->institute.empty()) out += ",\"institute\":" + JsonValue::quote(metadata->institute);
        if (metadata->latitude) appendNumber(out, "latitude", *metadata->latitude);
        if (metadata->longitude) appendNumber(out, "longitude", *metadata->longitude);
        if (metadata->elevation) appendNumber(out, "elevation", *metadata->elevation);
        if (!metadata->orientation.empty())
            out += ",\"sensorOrientation\":" + JsonValue::quote(metadata->orientation);
        if (!metadata->digitalSampling.empty())
            out += ",\"digitalSampling\":" + JsonValue::quote(metadata->digitalSampling);
        out += ",\"dataIntervalType\":" + JsonValue::quote(products::IagaFormat::intervalTypeText(interval));
        const std::vector<std::string>& comments = seconds ? metadata->secondComments : metadata->minuteComments;
        if (!comments.empty()) {
            out += ",\"comments\":[";
            for (std::size_t i = 0; i < comments.size(); ++i) out += (i > 0 ? "," : "") + JsonValue::quote(comments[i]);
            out += "]";
        }
    }
    return out + "}";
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
