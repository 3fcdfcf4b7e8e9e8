/*
 * Follows the stations' retained status messages over MQTT and keeps them, with the broker's
 * state, in a snapshot guarded by a mutex. The connection calls connected, connectionFailed and
 * message, and readers copy the whole state through snapshot.
 */
#include "web/StatusWatch.h"

#include "network/ImpfTopic.h"

namespace zuva::web {

namespace {
constexpr const char* kStatusTopic = "zuva/+/status";
}

network::MqttConnection::Options StatusWatch::options(const network::MqttSettings& settings,
                                                      const std::string& clientId) {
    auto o = network::MqttConnection::Options::from(settings);
    o.clientId = clientId;
    o.cleanSession = true;
    // The single-level wildcard matches the station's level in every status topic.
    o.subscriptions = {kStatusTopic};
    o.maxRetryPause = std::chrono::milliseconds(5000);
    return o;
}

StatusWatch::StatusWatch(const network::MqttSettings& settings, const std::string& clientId, Clock clock, Log log)
    : clock_(std::move(clock)), log_(std::move(log)), endpoint_(settings.endpoint()),
      connection_(options(settings, clientId), *this) {
    // Until the first connection, the statuses count as unknown since construction.
    state_.unknownSince = clock_();
    state_.brokerProblem = "not connected yet";
}

// Stopping in the destructor body runs before any member is destroyed, so the connection stops
// while the members it reports to still exist.
StatusWatch::~StatusWatch() { connection_.stop(); }

void StatusWatch::start() { connection_.start(); }
void StatusWatch::stop() { connection_.stop(); }

StatusSnapshot StatusWatch::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void StatusWatch::connected() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.brokerConnected = true;
        state_.unknownSince.reset();
        state_.brokerProblem.clear();
        failureLogged_ = false;
    }
    // Logged after the lock is released.
    log_("Following the stations' status on " + endpoint_);
}

void StatusWatch::connectionFailed(network::MqttConnection::Failure, const std::string& reason) {
    bool log = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The outage start is set only when an outage begins, so retries keep the time of the
        // first failure.
        if (state_.brokerConnected || !state_.unknownSince) state_.unknownSince = clock_();
        state_.brokerConnected = false;
        state_.brokerProblem = reason;
        log = !failureLogged_;
        failureLogged_ = true;
    }
    // Once per outage: the connection retries every few seconds.
    if (log) log_("MQTT broker " + endpoint_ + " " + reason + "; station status unknown until it answers");
}

void StatusWatch::message(const std::string& topic, const std::string& payload) {
    const std::string code = network::ImpfTopic::statusCode(topic);
    if (code.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (payload.empty()) {
        state_.payloads.erase(code);  // a retained status cleared
        return;
    }
    // An oversized payload is dropped and leaves any earlier status of that station in place.
    if (payload.size() > kMaxPayload) return;
    // At the station limit only new codes are refused; stations already known still update.
    if (state_.payloads.size() >= kMaxStations && !state_.payloads.count(code)) return;
    state_.payloads[code] = payload;
}

}  // namespace zuva::web
