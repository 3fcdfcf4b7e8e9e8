#include "network/CollectorArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "network/ImpfTopic.h"
#include "network/JsonValue.h"

namespace zuva::network {

namespace {

std::string number(const std::optional<double>& value, const char* format) {
    if (!value) return {};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, *value);
    return buffer;
}

// The station's description from the optional members of a payload.
void readMetadata(const std::string& payload, StationMetadata& meta) {
    std::string problem;
    const auto json = JsonValue::parse(payload, problem);
    if (!json) return;
    const auto text = [&](const char* key, std::string& out) {
        if (const JsonValue* v = json->member(key); v != nullptr && v->isString()) out = v->string();
    };
    const auto real = [&](const char* key, std::optional<double>& out) {
        if (const JsonValue* v = json->member(key); v != nullptr && v->isNumber()) out = v->number();
    };
    text("name", meta.name);
    text("institute", meta.institute);
    text("sensorOrientation", meta.orientation);
    real("latitude", meta.latitude);
    real("longitude", meta.longitude);
    real("elevation", meta.elevation);
}

// The header fields a station's description gives.
products::IagaHeader description(const StationMetadata& meta) {
    products::IagaHeader header;
    header.source = meta.institute;
    header.stationName = meta.name;
    header.latitude = number(meta.latitude, "%.3f");
    header.longitude = number(meta.longitude, "%.3f");
    header.elevation = number(meta.elevation, "%.0f");
    if (!meta.orientation.empty()) header.orientation = meta.orientation;
    return header;
}

}  // namespace

CollectorArchive::CollectorArchive(std::string outDirectory, Log log)
    : writer_(std::move(outDirectory)), log_(std::move(log)) {}

void CollectorArchive::refuse(const std::string& topic, const std::string& why) {
    ++counts_.refused;
    if (refusedTopics_.insert(topic).second) log_("Message on " + topic + " not used: " + why);
}

bool CollectorArchive::message(const std::string& topic, const std::string& payload) {
    const auto parsed = ImpfTopic::parse(topic);
    if (!parsed) return false;
    std::string problem;
    const auto data = ImpfPayload::parse(parsed->interval, payload, problem);
    if (!data) {
        refuse(topic, problem);
        return false;
    }
    if (data->size() > 86400) {
        refuse(topic, "more than a day of values in one message");
        return false;
    }
    if (payload.find("\"name\"") != std::string::npos || payload.find("\"latitude\"") != std::string::npos) {
        readMetadata(payload, metadata_[parsed->code]);
        writer_.describe(parsed->code, description(metadata_[parsed->code]));
    }
    try {
        for (std::size_t i = 0; i < data->size(); ++i) {
            const products::FieldValue value{data->start + static_cast<std::int64_t>(i) * data->step(), data->x[i],
                                             data->y[i], data->z[i]};
            const auto result = writer_.put(parsed->code, parsed->interval, parsed->level, value);
            if (result == archive::DayFile::Result::Written) {
                ++counts_.values;
                if (written_) written_(parsed->code, parsed->interval, value.time);
            } else {
                ++counts_.repeats;
            }
        }
    } catch (const std::exception& e) {
        // The message stays unused; a repeat of it (or the station's next run) fills the gap.
        refuse(topic, e.what());
        return false;
    }
    ++counts_.messages;
    refusedTopics_.erase(topic);
    return true;
}

}  // namespace zuva::network
