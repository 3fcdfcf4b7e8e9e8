#include "network/SpanAnswerer.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "network/ImpfTopic.h"
#include "network/MessageBatcher.h"
#include "network/UtcTime.h"
#include "products/DataFileSeconds.h"
#include "products/IagaConversion.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/LogSink.h"

namespace zuva::network {

namespace {

class QuietLog final : public recording::LogSink {
public:
    void addlogfile(const std::string&, recording::Severity) override {}
};

// The data files of a directory by their start.
std::map<std::int64_t, std::string> dataFiles(const std::string& directory) {
    std::map<std::int64_t, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (const auto start = products::DataFileSeconds::startOfName(entry.path().filename().string()))
            files[*start] = entry.path().string();
    }
    return files;
}

// The first (or last) second a data file holds.
std::optional<std::int64_t> edge(std::int64_t start, const std::string& path, bool last) {
    QuietLog log;
    try {
        const auto scan = recording::DataFileHeaderReader(log).ReadDataFileHeader(path);
        if (scan.FileSamplingRate <= 0) return std::nullopt;
        const auto first = products::DataFileSeconds::firstRecordSecond(path, scan.HeaderLength);
        if (!first) return std::nullopt;
        const std::int64_t date = UtcTime::dayStart(start);
        if (!last) return date + *first;
        std::optional<std::int64_t> time;
        products::DataFileSeconds seconds(date, *first,
                                          [&](std::int64_t t, int, std::span<const double>, std::span<const double>,
                                              std::span<const double>) { time = t; });
        recording::DataRecordReader(log).read(path, scan, seconds, 1);
        return time;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Hands the values of the span, of the asked interval, to the messages.
class SpanValues final : public products::FieldValueListener {
public:
    SpanValues(const SpanRequest& request, MessageBatcher& batcher) : request_(request), batcher_(batcher) {}
    void valueReady(products::Interval interval, const products::FieldValue& value) override {
        if (interval != request_.interval || value.time < request_.from || value.time > request_.to) return;
        if (!std::isnan(value.x)) ++count;
        batcher_.valueReady(interval, value);
    }
    std::size_t count = 0;

private:
    const SpanRequest& request_;
    MessageBatcher& batcher_;
};

}  // namespace

std::optional<SpanAnswerer::Held> SpanAnswerer::held(const std::string& directory) {
    const auto files = dataFiles(directory);
    std::optional<std::int64_t> from, to;
    for (auto it = files.begin(); it != files.end() && !from; ++it) from = edge(it->first, it->second, false);
    for (auto it = files.rbegin(); it != files.rend() && !to; ++it) to = edge(it->first, it->second, true);
    if (!from || !to) return std::nullopt;
    return Held{*from, *to};
}

SpanAnswerer::Answer SpanAnswerer::answer(const SpanRequest& request, const std::string& directory,
                                          const Station& station) {
    Answer out;
    const std::string answerTopic = ImpfTopic::answer(station.settings.iagaCode);
    const auto refuse = [&](const std::string& why) {
        out.refusal = why;
        out.messages = {OutgoingMessage{answerTopic, request.answer("refused", 0, why), request.from}};
        return out;
    };
    const auto span = held(directory);
    if (!span) return refuse("the data files hold no second");
    if (request.from < span->from || request.to > span->to)
        return refuse("outside the data files, which hold " + UtcTime::fromEpoch(span->from).iso(true) + " to " +
                      UtcTime::fromEpoch(span->to).iso(true));

    // The files that may hold the span and the filters' reach around it.
    products::IagaConversion::Request conversion;
    for (const auto& [start, path] : dataFiles(directory))
        if (start >= request.from - 86400 - 3600 && start <= request.to + 120) conversion.inputs.push_back(path);
    MessageBatcher batcher(station.settings.iagaCode, station.level, station.secondsPerMessage, station.metadata,
                           [&](OutgoingMessage m) { out.messages.push_back(std::move(m)); });
    SpanValues values(request, batcher);
    conversion.station = station.settings;
    conversion.values = &values;
    conversion.writeFiles = false;
    QuietLog log;
    try {
        products::IagaConversion(log).run(conversion);
    } catch (const std::exception& e) {
        out.messages.clear();
        return refuse(std::string("the data files cannot be read: ") + e.what());
    }
    batcher.flush();
    out.messages.push_back(OutgoingMessage{
        answerTopic, request.answer(values.count > 0 ? "values" : "nothing", values.count, ""), request.from});
    return out;
}

}  // namespace zuva::network
