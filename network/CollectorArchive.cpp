#include "network/CollectorArchive.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "network/ImpfTopic.h"
#include "network/BoundedJson.h"

namespace zuva::network {

namespace {

std::string number(const std::optional<double>& value, const char* format) {
    if (!value) return {};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, *value);
    return buffer;
}

// The station's description from the optional members of a payload; its comments
// are those of the files of the payload's interval.
void readMetadata(const std::string& payload, products::Interval interval, StationMetadata& meta) {
    std::string problem;
    const auto json = BoundedJson::parse(payload, problem);
    if (!json || !json->is_object()) return;
    const auto text = [&](const char* key, std::string& out) {
        if (const auto v = json->find(key); v != json->end() && v->is_string()) out = v->get<std::string>().substr(0, 200);
    };
    const auto real = [&](const char* key, std::optional<double>& out) {
        if (const auto v = json->find(key); v != json->end() && v->is_number()) out = v->get<double>();
    };
    text("name", meta.name);
    text("institute", meta.institute);
    text("sensorOrientation", meta.orientation);
    real("latitude", meta.latitude);
    real("longitude", meta.longitude);
    real("elevation", meta.elevation);
    text("digitalSampling", meta.digitalSampling);
    if (const auto c = json->find("comments"); c != json->end() && c->is_array()) {
        std::vector<std::string>& comments =
            interval == products::Interval::Second ? meta.secondComments : meta.minuteComments;
        comments.clear();
        // A bounded number of comment records of a bounded length, each one line.
        for (const auto& item : *c) {
            if (!item.is_string() || comments.size() >= 16) continue;
            std::string line = item.get<std::string>().substr(0, 400);
            std::replace_if(line.begin(), line.end(), [](unsigned char ch) { return ch < 0x20; }, ' ');
            comments.push_back(std::move(line));
        }
    }
}

// The header fields a station's description gives to the files of an interval.
products::IagaHeader description(const StationMetadata& meta, products::Interval interval) {
    products::IagaHeader header;
    header.source = meta.institute;
    header.stationName = meta.name;
    header.latitude = number(meta.latitude, "%.3f");
    header.longitude = number(meta.longitude, "%.3f");
    header.elevation = number(meta.elevation, "%.0f");
    if (!meta.orientation.empty()) header.orientation = meta.orientation;
    if (!meta.digitalSampling.empty()) header.digitalSampling = meta.digitalSampling;
    header.comments = interval == products::Interval::Second ? meta.secondComments : meta.minuteComments;
    return header;
}

}  // namespace

CollectorArchive::CollectorArchive(std::string outDirectory, Log log, archive::ArchiveLimits limits, Clock clock)
    : writer_(outDirectory, limits, log), log_(std::move(log)), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    nextSummary_ = clock_() + 3600;
}

void CollectorArchive::refuse(const std::string& topic, const std::string& why) {
    ++counts_.refused;
    if (refusedTopics_.count(topic) != 0) return;
    if (refusedTopics_.size() < kLoggedRefusals) {
        refusedTopics_.insert(topic);
        // Topics and payloads are the sender's bytes: control characters in them must
        // not break the line or forge lines of their own.
        std::string line = "Message on " + topic.substr(0, 200) + " not used: " + why;
        std::replace_if(line.begin(), line.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7f; }, '?');
        log_(line);
    } else {
        ++unloggedRefusals_;
    }
}

void CollectorArchive::summarise(std::int64_t now) {
    if (now < nextSummary_) return;
    nextSummary_ = now + 3600;
    if (unloggedRefusals_ > 0) {
        log_(std::to_string(unloggedRefusals_) + " more messages not used in the last hour (only the first " +
             std::to_string(kLoggedRefusals) + " topics get a line of their own)");
    }
    unloggedRefusals_ = 0;
    refusedTopics_.clear();
}

void CollectorArchive::tick() {
    const std::int64_t now = clock_();
    summarise(now);
    writer_.tick(now);
}

bool CollectorArchive::message(const std::string& topic, const std::string& payload) {
    const auto parsed = ImpfTopic::parse(topic);
    if (!parsed) {
        // The status topics come on the same connection; anything else under impf/ is refused.
        if (topic.rfind("impf/", 0) == 0)
            refuse(topic, "not a data topic impf/<code>/<pt1s or pt1m>/<level 1 to 4>/<elements>");
        return false;
    }
    if (payload.size() > kMaxPayloadBytes) {
        refuse(topic, "a payload of " + std::to_string(payload.size()) + " bytes, more than the " +
                          std::to_string(kMaxPayloadBytes) + " taken");
        return false;
    }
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
    std::vector<archive::ArchiveValue> values;
    values.reserve(data->size());
    for (std::size_t i = 0; i < data->size(); ++i) {
        values.push_back({parsed->interval, parsed->level,
                          products::FieldValue{data->start + static_cast<std::int64_t>(i) * data->step(), data->x[i],
                                               data->y[i], data->z[i]}});
    }
    try {
        if (payload.find("\"name\"") != std::string::npos || payload.find("\"latitude\"") != std::string::npos ||
            payload.find("\"dataIntervalType\"") != std::string::npos) {
            StationMetadata meta = metadata_.count(parsed->code) ? metadata_[parsed->code] : StationMetadata{};
            readMetadata(payload, parsed->interval, meta);
            for (const products::Interval interval : {products::Interval::Second, products::Interval::Minute})
                writer_.describe(parsed->code, interval, description(meta, interval));
            if (metadata_.count(parsed->code) || metadata_.size() < writer_.stationCount()) metadata_[parsed->code] = meta;
        }
        const auto outcome = writer_.put(parsed->code, values, clock_());
        if (!outcome.refused.empty()) {
            refuse(topic, outcome.refused);
            return false;
        }
        counts_.values += outcome.written;
        counts_.repeats += outcome.repeats;
        counts_.waiting += outcome.waiting;
        counts_.quarantined += outcome.quarantined;
        counts_.lost += outcome.lost;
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
