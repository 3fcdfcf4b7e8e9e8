#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "network/MqttConnection.h"
#include "network/MqttSettings.h"
#include "network/OutgoingMessage.h"

namespace zuva::network {

// Publishes a fixed set of messages once, with QoS 1 and in order, and waits until
// the broker has taken them all: the values of data files brought home by hand
// (`zuva-file publish`). A lost connection is made again and what was not
// acknowledged is sent again (the collector ignores repeats). Its client id is the
// station's with "-publish-<pid>" added, so that it never pushes the station's own
// connection off the broker.
class OneShotPublisher final : private MqttConnection::Handler {
public:
    OneShotPublisher(const MqttSettings& settings, std::vector<OutgoingMessage> messages);
    ~OneShotPublisher() override;
    OneShotPublisher(const OneShotPublisher&) = delete;
    OneShotPublisher& operator=(const OneShotPublisher&) = delete;

    // True when every message was acknowledged. False when the login or TLS was
    // refused, or when no message was acknowledged for `stall`; failure() says why.
    bool run(std::chrono::milliseconds stall);
    std::size_t acknowledged() const;
    std::string failure() const;

    static constexpr std::size_t kWindow = 64;

private:
    void connected() override;
    void connectionFailed(MqttConnection::Failure kind, const std::string& reason) override;
    void published(int messageId) override;
    void message(const std::string&, const std::string&) override {}
    void idle() override;

    std::vector<OutgoingMessage> messages_;
    mutable std::mutex mutex_;
    std::condition_variable progress_;
    std::vector<bool> acked_;
    std::size_t ackedCount_ = 0;
    std::size_t cursor_ = 0;             // the next message to offer
    std::map<int, std::size_t> inflight_;  // message id -> index
    bool refused_ = false;
    std::string failure_;
    MqttConnection connection_;
};

}  // namespace zuva::network
