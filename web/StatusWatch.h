#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "network/MqttConnection.h"
#include "network/MqttSettings.h"
#include "web/StatusSnapshot.h"

namespace zuva::web {

// Follows the retained status of every station (zuva/+/status) on the broker, on
// the connection's own thread; snapshot() may be called from any thread. While the
// broker is away the last statuses stay, marked unknown since the connection ended.
class StatusWatch final : private network::MqttConnection::Handler {
public:
    using Clock = std::function<std::int64_t()>;  // UTC seconds
    using Log = std::function<void(const std::string&)>;

    StatusWatch(const network::MqttSettings& settings, const std::string& clientId, Clock clock, Log log);
    ~StatusWatch() override;

    void start();
    void stop();
    StatusSnapshot snapshot() const;

    // Status messages longer than this are not kept.
    static constexpr std::size_t kMaxPayload = 64 * 1024;
    // Stations kept at most; a status for another one beyond it is ignored.
    static constexpr std::size_t kMaxStations = 2000;

private:
    static network::MqttConnection::Options options(const network::MqttSettings& settings, const std::string& clientId);
    void connected() override;
    void connectionFailed(network::MqttConnection::Failure kind, const std::string& reason) override;
    void published(int) override {}
    void message(const std::string& topic, const std::string& payload) override;
    void idle() override {}

    Clock clock_;
    Log log_;
    std::string endpoint_;
    mutable std::mutex mutex_;
    StatusSnapshot state_;
    bool failureLogged_ = false;
    network::MqttConnection connection_;
};

}  // namespace zuva::web
