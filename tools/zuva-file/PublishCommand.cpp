// zuva-file publish: the one-second and one-minute values of data files brought
// home by hand (on a disk), published to the station's broker as the logger would
// have published them, with the same description of the station, so that the
// collector fills its archive with them. The values are made as `zuva-file iaga`
// makes them; values the archive holds already are ignored there.
// Exit status: 0 every message taken by the broker, 1 a file or the broker failed,
// 2 usage, 3 input that cannot be converted.

#include "tools/zuva-file/PublishCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "network/MessageBatcher.h"
#include "network/MqttSettings.h"
#include "network/OneShotPublisher.h"
#include "network/StationMetadataMaker.h"
#include "network/UtcTime.h"
#include "products/IagaConversion.h"
#include "settings/SettingsFile.h"
#include "settings/StationSettings.h"
#include "tools/zuva-file/CommandMessages.h"
#include "tools/zuva-file/ExitStatus.h"
#include "tools/zuva-file/StderrLog.h"

namespace zuva::tools {

namespace {

// Counts the values with data and hands every value on to the messages.
class CountingValues final : public products::FieldValueListener {
public:
    explicit CountingValues(products::FieldValueListener& next) : next_(next) {}
    void valueReady(products::Interval interval, const products::FieldValue& value) override {
        if (!std::isnan(value.x)) {
            (interval == products::Interval::Second ? seconds : minutes)++;
            if (interval == products::Interval::Second) {
                if (seconds == 1) first = value.time;
                last = value.time;
            }
        }
        next_.valueReady(interval, value);
    }
    std::size_t seconds = 0, minutes = 0;
    std::int64_t first = 0, last = 0;

private:
    products::FieldValueListener& next_;
};

int usage() {
    std::fprintf(stderr, "usage: zuva-file publish --config PATH FILE...\n");
    return kUsage;
}

}  // namespace

int publishCommand(int argc, char** argv) {
    std::string config;
    products::IagaConversion::Request request;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--config" && i + 1 < argc) {
            config = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            request.inputs.push_back(a);
        }
    }
    if (config.empty() || request.inputs.empty()) return usage();
    if (!pathFound(config)) return kFileError;
    const settings::SettingsFile file(config);
    std::vector<std::string> problems;
    const settings::StationSettings station = settings::StationSettings::read(file, problems);
    const network::MqttSettings mqtt = network::MqttSettings::read(file, problems);
    printSettingsProblems(config, problems);
    if (!mqtt.enabled()) {
        std::fprintf(stderr, "zuva-file: %s: section [Mqtt] names no Host to publish to\n", config.c_str());
        return kFileError;
    }
    if (!mqtt.usable()) {
        std::fprintf(stderr, "zuva-file: %s; nothing published to %s\n", mqtt.blocked.c_str(), mqtt.endpoint().c_str());
        return kFileError;
    }
    if (station.iagaCode.empty()) {
        std::fprintf(stderr, "zuva-file: %s: section [Station] sets no IagaCode\n", config.c_str());
        return kFileError;
    }

    // The description the live station publishes; the one-second comment names the rate
    // the data files recorded, as the files of zuva-file iaga do.
    const network::StationMetadata metadata = network::StationMetadataMaker::make(station, 0);
    std::vector<network::OutgoingMessage> messages;
    network::MessageBatcher batcher(station.iagaCode, mqtt.level, mqtt.secondsPerMessage, metadata,
                                    [&](network::OutgoingMessage m) { messages.push_back(std::move(m)); });
    CountingValues values(batcher);
    request.station = station;
    request.values = &values;
    request.recordedRateKnown = [&](int rate) {
        network::StationMetadata named = metadata;
        network::StationMetadataMaker::nameRecordedRate(named, rate);
        batcher.setMetadata(std::move(named));
    };
    request.writeFiles = false;
    StderrLog log;
    try {
        const auto result = products::IagaConversion(log).run(request);
        for (const std::string& w : result.warnings) std::fprintf(stderr, "zuva-file: %s\n", w.c_str());
    } catch (const std::exception& e) {
        return conversionFailed(e);
    }
    batcher.flush();

    network::OneShotPublisher publisher(mqtt, messages);
    if (!publisher.run(std::chrono::seconds(60))) {
        std::fprintf(stderr, "zuva-file: publishing to %s: %s; %zu of %zu messages taken\n", mqtt.endpoint().c_str(),
                     publisher.failure().c_str(), publisher.acknowledged(), messages.size());
        return kFileError;
    }
    std::printf("%zu messages published to %s: %zu one-second values from %s to %s, %zu one-minute values\n",
                messages.size(), mqtt.endpoint().c_str(), values.seconds,
                network::UtcTime::fromEpoch(values.first).iso(true).c_str(),
                network::UtcTime::fromEpoch(values.last).iso(true).c_str(), values.minutes);
    return kOk;
}

}  // namespace zuva::tools
