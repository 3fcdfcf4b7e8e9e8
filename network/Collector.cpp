#include "network/Collector.h"

#include <ctime>

namespace zuva::network {

namespace {

MqttConnection::Options options(const CollectorSettings& s, std::chrono::milliseconds maxRetryPause) {
    MqttConnection::Options o = MqttConnection::Options::from(s.mqtt);
    o.cleanSession = false;
    o.subscriptions = {s.dataTopic(), CollectorSettings::kStatusTopic};
    if (s.heal) o.subscriptions.push_back(CollectorSettings::kAnswerTopic);
    o.maxRetryPause = maxRetryPause;
    return o;
}

}  // namespace

Collector::Collector(const CollectorSettings& settings, const std::string& outDirectory, Log log,
                     std::chrono::milliseconds maxRetryPause, Clock clock)
    : endpoint_(settings.mqtt.endpoint()),
      topics_(settings.heal ? settings.dataTopic() + ", " + CollectorSettings::kStatusTopic + " and " +
                                  CollectorSettings::kAnswerTopic
                            : settings.dataTopic() + " and " + CollectorSettings::kStatusTopic),
      log_(std::move(log)),
      archive_(outDirectory, log_, settings.limits, clock),
      connection_(options(settings, maxRetryPause), *this) {
    if (!clock) clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    if (settings.heal) {
        healer_ = std::make_unique<Healer>(outDirectory, settings.healDays, settings.limits.maxStations, logLines_,
                                           clock);
        archive_.setRequested([this](const std::string& code, products::Interval interval, std::int64_t time) {
            return healer_->requested(code, interval, time);
        });
    }
    if (settings.imagCdf) {
        imagCdf_ = std::make_unique<ArchiveImagCdf>(
            outDirectory, log_, [] { return static_cast<std::int64_t>(std::time(nullptr)); }, settings.imagCdfGzip);
        setWritten(nullptr);
    }
}

Collector::~Collector() {
    connection_.stop();
    if (imagCdf_) imagCdf_->finish();
}

void Collector::setWritten(CollectorArchive::Written written) {
    if (!imagCdf_) {
        archive_.setWritten(std::move(written));
        return;
    }
    archive_.setWritten([this, written](const std::string& code, products::Interval interval, std::int64_t time) {
        imagCdf_->written(code, interval, time);
        if (written) written(code, interval, time);
    });
}

CollectorArchive::Counts Collector::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void Collector::connected() {
    log_("Connected to the MQTT broker " + endpoint_ + (down_ ? " again" : ""));
    down_ = false;
}

void Collector::subscribed() { log_("Subscribed to " + topics_); }

void Collector::connectionFailed(MqttConnection::Failure, const std::string& reason) {
    if (!down_) log_("MQTT broker " + endpoint_ + " " + reason + "; trying again");
    down_ = true;
}

void Collector::message(const std::string& topic, const std::string& payload) {
    if (healer_) healer_->message(topic, payload);
    archive_.message(topic, payload);
    if (imagCdf_) imagCdf_->poll();
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = archive_.counts();
}

void Collector::idle() {
    archive_.tick();
    if (imagCdf_) imagCdf_->poll();
    // Requests go out only while the answers can come back.
    if (healer_ && connection_.isSubscribed()) {
        healer_->tick([this](const std::string& topic, const std::string& payload) {
            return connection_.publish(topic, payload, 1, false) >= 0;
        });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = archive_.counts();
}

}  // namespace zuva::network
