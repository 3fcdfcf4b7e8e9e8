#include "network/OneShotPublisher.h"

#include <unistd.h>

namespace zuva::network {

namespace {

MqttConnection::Options options(const MqttSettings& settings) {
    MqttConnection::Options o = MqttConnection::Options::from(settings);
    o.clientId = settings.clientId + "-publish-" + std::to_string(::getpid());
    o.cleanSession = true;
    o.maxRetryPause = std::chrono::milliseconds(2000);
    return o;
}

}  // namespace

OneShotPublisher::OneShotPublisher(const MqttSettings& settings, std::vector<OutgoingMessage> messages)
    : messages_(std::move(messages)), acked_(messages_.size(), false), connection_(options(settings), *this) {}

OneShotPublisher::~OneShotPublisher() { connection_.stop(); }

bool OneShotPublisher::run(std::chrono::milliseconds stall) {
    if (messages_.empty()) return true;
    connection_.start();
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t seen = ackedCount_;
        for (;;) {
            if (ackedCount_ == messages_.size() || refused_) break;
            if (!progress_.wait_for(lock, stall, [&] {
                    return ackedCount_ != seen || ackedCount_ == messages_.size() || refused_;
                })) {
                if (failure_.empty()) failure_ = "took no message for " + std::to_string(stall.count() / 1000) + " s";
                break;
            }
            seen = ackedCount_;
        }
        done = ackedCount_ == messages_.size();
    }
    connection_.stop();
    return done;
}

std::size_t OneShotPublisher::acknowledged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ackedCount_;
}

std::string OneShotPublisher::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void OneShotPublisher::connected() {
    std::lock_guard<std::mutex> lock(mutex_);
    inflight_.clear();
    cursor_ = 0;  // what was not acknowledged goes again
}

void OneShotPublisher::connectionFailed(MqttConnection::Failure kind, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    inflight_.clear();
    failure_ = reason;
    if (kind == MqttConnection::Failure::Refused || kind == MqttConnection::Failure::Tls) refused_ = true;
    progress_.notify_all();
}

void OneShotPublisher::published(int messageId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = inflight_.find(messageId);
    if (it == inflight_.end()) return;
    if (!acked_[it->second]) {
        acked_[it->second] = true;
        ++ackedCount_;
    }
    inflight_.erase(it);
    progress_.notify_all();
}

void OneShotPublisher::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connection_.isConnected()) return;
    while (inflight_.size() < kWindow && cursor_ < messages_.size()) {
        const std::size_t index = cursor_;
        if (acked_[index]) {
            ++cursor_;
            continue;
        }
        const OutgoingMessage& m = messages_[index];
        const int id = connection_.publish(m.topic, m.payload, 1, false);
        if (id < 0) break;
        inflight_[id] = index;
        ++cursor_;
    }
}

}  // namespace zuva::network
