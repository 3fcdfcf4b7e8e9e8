#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "network/ArchiveImagCdf.h"
#include "network/CollectorArchive.h"
#include "network/CollectorSettings.h"
#include "network/Healer.h"
#include "network/MqttConnection.h"
#include "network/StatusBoard.h"

namespace zuva::network {

// The central collector: a persistent MQTT session (QoS 1, so the broker keeps the
// stations' messages while the collector is away) on the data of all stations and
// their status, writing the data into the archive. Runs on the connection's thread;
// log lines go to `log` from there. Throws std::runtime_error when the archive folder
// cannot be opened. With `Heal`, it also asks the stations for what the archive lacks
// (Healer) and takes their answers.
class Collector final : private MqttConnection::Handler {
public:
    using Log = std::function<void(const std::string&)>;

    // The collector's clock, UTC seconds (the archive's limits and the healing's "last
    // HealDays days"); empty: the system's.
    using Clock = std::function<std::int64_t()>;

    Collector(const CollectorSettings& settings, const std::string& outDirectory, Log log,
              std::chrono::milliseconds maxRetryPause = std::chrono::milliseconds(10000), Clock clock = {});
    ~Collector() override;

    void start() { connection_.start(); }
    void stop() { connection_.stop(); }

    // Called on the connection thread after each value written (for measurements).
    void setWritten(CollectorArchive::Written written);
    CollectorArchive::Counts counts() const;
    bool connected() const { return connection_.isConnected(); }
    bool isSubscribed() const { return connection_.isSubscribed(); }

private:
    void connected() override;
    void connectionFailed(MqttConnection::Failure kind, const std::string& reason) override;
    void published(int) override {}
    void message(const std::string& topic, const std::string& payload) override;
    // The archive's hourly summaries and waiting values.
    void idle() override;
    void subscribed() override;

    // The healing's lines go to the collector's log.
    class LogLines final : public recording::LogSink {
    public:
        explicit LogLines(const Log& log) : log_(log) {}
        void addlogfile(const std::string& message, recording::Severity) override { log_(message); }

    private:
        const Log& log_;
    };

    std::string endpoint_;
    std::string topics_;
    Log log_;
    LogLines logLines_{log_};
    std::unique_ptr<Healer> healer_;  // with Heal=Yes
    CollectorArchive archive_;
    std::unique_ptr<ArchiveImagCdf> imagCdf_;  // with ImagCdf=Yes
    mutable std::mutex mutex_;
    CollectorArchive::Counts counts_;
    bool down_ = false;
    MqttConnection connection_;
};

}  // namespace zuva::network
