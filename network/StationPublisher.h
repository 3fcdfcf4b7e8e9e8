#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <set>
#include <thread>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/DiskQueue.h"
#include "network/MessageBatcher.h"
#include "network/MqttConnection.h"
#include "network/MqttSettings.h"
#include "network/SpanAnswerer.h"
#include "network/StationStatus.h"
#include "products/FieldValueListener.h"
#include "recording/Severity.h"

namespace zuva::network {

// Publishes one station: its one-second and one-minute values in INTERMAGNET's MQTT
// format, its event-log lines and its retained status, with a last will "offline".
// Every data and log message passes through the on-disk queue and leaves it only
// when the broker has acknowledged it, in order, also after a restart.
//
// The main thread calls valueReady, logLine, setStatus and drainLog; none of them
// waits for the network, which runs on the connection's thread (they append to the
// queue's file, as the data file is written, and take a lock the network thread
// holds only for moments). The one-second values of the message being gathered are
// kept in a journal beside the queue, so that a kill loses none of them either. The publisher's
// own log lines (broker gone, broker back) are collected for drainLog, so that the
// main thread writes them into the event log.
class StationPublisher final : public products::FieldValueListener, private MqttConnection::Handler {
public:
    struct Config {
        MqttSettings mqtt;
        std::string code;            // IAGA code
        StationMetadata metadata;
        std::string queueDirectory;  // the on-disk queue
        std::chrono::milliseconds maxRetryPause{10000};
        // Set: span requests on zuva/<code>/request are answered from the data files.
        std::optional<SpanAnswerer::Station> answering;
    };

    explicit StationPublisher(Config config);
    ~StationPublisher() override;

    void start();
    // Starts with a password accepted after start() found none usable: what was
    // queued meanwhile goes out first.
    void startWithPassword(const std::string& password);
    // Sends the values gathered so far, says "offline" and disconnects.
    void stop();

    void valueReady(products::Interval interval, const products::FieldValue& value) override;
    // One event-log line, published on zuva/<code>/log with its severity in front as
    // on standard error ("<4>14.03.2026 10:20:42: MQTT broker ..."); `time` its UTC seconds.
    void logLine(const std::string& line, std::int64_t time, recording::Severity severity = recording::Severity::Info);
    // The station's description for the first message of each day from now on.
    void setMetadata(const StationMetadata& metadata) { batcher_->setMetadata(metadata); }
    // The newest status; published (retained) as soon as the broker can take it.
    void setStatus(const StationStatus& status);
    // Hands over the publisher's own log lines gathered since the last call, each
    // with its severity: a broker away or refusing is a warning.
    using LogWriter = std::function<void(const std::string&, recording::Severity)>;
    void drainLog(const LogWriter& write);
    // Why publishing does not get through now ("" while connected or before the first
    // try): the reason of the last failed connection.
    std::string trouble() const;
    // The data files' directory that span requests are answered from.
    void setDataDirectory(const std::string& directory);

    // For status and tests: messages not yet acknowledged, and connected or not.
    std::size_t pending() const;
    bool connected() const { return connection_.isConnected(); }
    // Connected, and the broker confirmed the subscription to span requests.
    bool hearsRequests() const { return config_.answering && connection_.isSubscribed(); }
    // Connection attempts that failed since the start.
    std::size_t failedAttempts() const { return failedAttempts_; }

    // Messages in flight at once.
    static constexpr std::size_t kWindow = 64;

private:
    void connected() override;
    void connectionFailed(MqttConnection::Failure kind, const std::string& reason) override;
    void published(int messageId) override;
    void message(const std::string& topic, const std::string& payload) override;
    void idle() override;
    bool settled() override;
    void closing() override;

    void enqueue(OutgoingMessage message);
    void say(const std::string& line, recording::Severity severity);
    void checkLateDone();
    void answerRequests();
    static MqttConnection::Options connectionOptions(const Config& config);

    Config config_;
    std::string statusTopic_;
    std::string logTopic_;
    std::unique_ptr<MessageBatcher> batcher_;  // main thread

    // Shared between the main thread and the connection thread: the main thread puts
    // each message into the on-disk queue itself, so that a kill right after loses none.
    mutable std::recursive_mutex mutex_;
    std::optional<StationStatus> status_;
    bool statusDirty_ = false;
    std::vector<std::pair<std::string, recording::Severity>> ownLog_;
    std::string trouble_;
    std::atomic<std::size_t> failedAttempts_{0};

    std::unique_ptr<DiskQueue> queue_;
    // Connection thread only.
    std::map<int, std::uint64_t> inflight_;
    bool everConnected_ = false;
    bool down_ = false;
    std::optional<MqttConnection::Failure> downKind_;
    std::string downReason_;
    std::chrono::steady_clock::time_point downSince_{};
    std::optional<std::uint64_t> lateThrough_;
    std::size_t lateCount_ = 0;
    std::chrono::steady_clock::time_point lastSync_{};

    // Span requests: taken on the connection thread, answered on a thread of their
    // own one after another; their messages go out when no live message waits.
    std::deque<std::string> requests_;
    std::deque<OutgoingMessage> resend_;
    std::set<int> resentInflight_;
    std::string dataDirectory_;
    std::optional<SpanAnswerer::Held> held_;  // looked at again every minute
    bool stopAnswering_ = false;
    bool lookAgain_ = false;  // the data directory changed
    std::condition_variable_any requestCame_;
    std::thread answerer_;

    MqttConnection connection_;
};

}  // namespace zuva::network
