#include "app/StationPublishing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>
#include <ctime>
#include <vector>

#include "network/MqttSettings.h"
#include "network/StationMetadataMaker.h"
#include "network/UtcTime.h"
#include "settings/StationSettings.h"

namespace zuva::app {

std::unique_ptr<StationPublishing> StationPublishing::fromSettings(const Services& services, std::string& refusal) {
    std::vector<std::string> problems;
    network::MqttSettings mqtt = network::MqttSettings::read(services.settings, problems);
    for (const auto& p : problems) services.log.addlogfile(p, recording::Severity::Warning);
    if (!mqtt.enabled()) {
        // A broker named but a refused password or CA file: the last problem says why
        // publishing is off.
        const bool named = !services.settings.readString(network::MqttSettings::kSection, "Host", "").empty();
        if (named && !problems.empty()) refusal = problems.back();
        return nullptr;
    }
    std::vector<std::string> ignored;  // the station section's problems are logged where it is read
    const settings::StationSettings station = settings::StationSettings::read(services.settings, ignored);
    if (station.iagaCode.empty()) {
        refusal = "MQTT publishing to " + mqtt.endpoint() + " is off: section Station of the settings file has no IagaCode";
        services.log.addlogfile(refusal, recording::Severity::Warning);
        return nullptr;
    }
    network::StationPublisher::Config config;
    config.mqtt = std::move(mqtt);
    config.code = station.iagaCode;
    config.metadata = network::StationMetadataMaker::make(station, 0);
    config.answering = network::SpanAnswerer::Station{station, config.mqtt.level, config.mqtt.secondsPerMessage,
                                                      config.metadata};
    char cwd[PATH_MAX];
    const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
    config.queueDirectory = here + "/" + kQueueDirectory;
    // The queue is not kept behind a symbolic link, which could lead its files anywhere.
    struct stat st {};
    if (::lstat(config.queueDirectory.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        services.log.addlogfile("MQTT publishing to " + config.mqtt.endpoint() + " is off: the queue folder " +
                                config.queueDirectory + " is " +
                                (S_ISLNK(st.st_mode) ? "a symbolic link, which is not followed" : "no folder") +
                                "; remove it or put a folder there",
                                recording::Severity::Warning);
        return nullptr;
    }
    // A refused password keeps the broker uncontacted; the messages wait in the queue.
    const bool connect = !config.mqtt.passwordRefused;
    return std::unique_ptr<StationPublishing>(new StationPublishing(services, std::move(config), connect));
}

StationPublishing::StationPublishing(const Services& services, network::StationPublisher::Config config, bool connect)
    : services_(services),
      awaitingPassword_(config.mqtt.passwordRefused || config.mqtt.passwordFileRefused),
      nextPasswordCheck_(now() + kPasswordCheckSeconds),
      metadata_(config.metadata),
      publisher_(std::make_unique<network::StationPublisher>(std::move(config))) {
    services_.values.addListener(*publisher_, "MQTT publisher");
    services_.seconds.add(*this, "MQTT status");
    logObserver_ = services_.log.addLineObserver([this](const std::string& line, recording::Severity severity) {
        publisher_->logLine(line, static_cast<std::int64_t>(std::time(nullptr)), severity);
    });
    tick();
    if (connect) publisher_->start();
}

StationPublishing::~StationPublishing() {
    // The values still in the filters are not final: the next start makes them from
    // the data files and sends them then.
    services_.seconds.remove(*this);
    services_.values.removeListener(*publisher_);
    publisher_->stop();
    // What the publisher had to say while stopping still goes into the event log.
    publisher_->drainLog(
        [this](const std::string& line, recording::Severity severity) { services_.log.addlogfile(line, severity); });
    // Lines logged later (the data file's last words at exit) no longer come here.
    services_.log.removeLineObserver(logObserver_);
}

std::int64_t StationPublishing::now() const {
    return services_.clock ? services_.clock() : static_cast<std::int64_t>(std::time(nullptr));
}

void StationPublishing::recheckPassword() {
    if (!awaitingPassword_ || now() < nextPasswordCheck_) return;
    nextPasswordCheck_ = now() + kPasswordCheckSeconds;
    std::vector<std::string> problems;  // said at start-up; not again every minute
    const network::MqttSettings mqtt = network::MqttSettings::read(services_.settings, problems);
    if (!mqtt.usable() || mqtt.passwordRefused || mqtt.passwordFileRefused) return;
    awaitingPassword_ = false;
    services_.log.addlogfile("MQTT password accepted now; publishing to " + mqtt.endpoint() +
                                 " starts, the queued messages first",
                             recording::Severity::Info);
    publisher_->startWithPassword(mqtt.password);
}

void StationPublishing::tick() {
    recheckPassword();
    network::StationStatus status = services_.status ? services_.status() : network::StationStatus{};
    status.time = now();
    status.lastSecond = lastSecond_;
    status.publishing = std::as_const(*publisher_).connected() ? std::string("connected") : trouble();
    if (extras_) extras_(status);
    publisher_->setStatus(status);
    if (services_.dataDirectory) publisher_->setDataDirectory(services_.dataDirectory());
    if (writing_) return;
    writing_ = true;
    publisher_->drainLog(
        [this](const std::string& line, recording::Severity severity) { services_.log.addlogfile(line, severity); });
    writing_ = false;
}

std::string StationPublishing::trouble() const {
    if (std::as_const(*publisher_).connected()) return {};
    const std::string why = publisher_->trouble();
    return why.empty() ? std::string("connecting") : why;
}

void StationPublishing::secondCompleted(const acquisition::CompletedSecond& second) {
    network::UtcTime t;
    t.year = second.date.year;
    t.month = second.date.month;
    t.day = second.date.day;
    t.hour = second.time.hour;
    t.minute = second.time.minute;
    t.second = second.time.second;
    lastSecond_ = t.toEpoch();
    // The comment of the one-second values names the rate recorded, as in the files.
    if (second.averaging > 0 && 256 / second.averaging != recordedRate_) {
        recordedRate_ = 256 / second.averaging;
        network::StationMetadataMaker::nameRecordedRate(metadata_, recordedRate_);
        publisher_->setMetadata(metadata_);
    }
    tick();
}

}  // namespace zuva::app
