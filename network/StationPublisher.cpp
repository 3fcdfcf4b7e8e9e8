/*
 * Publishes one station's data, log lines and retained status over MQTT through an on-disk queue
 * that keeps messages across restarts. The main thread adds messages to the queue through the
 * batcher, logLine and enqueue. The connection thread, through the Handler callbacks connected,
 * idle, published and connectionFailed, offers queued messages up to kWindow at a time and
 * acknowledges each one in the queue only when the broker confirms it. An optional answerer thread
 * answers span requests from the data files and leaves its messages in resend_. idle sends those
 * only when no queued message waits. All shared state sits under one recursive mutex.
 */
#include "network/StationPublisher.h"

#include <algorithm>

#include "network/ImpfTopic.h"

namespace zuva::network {

// cleanSession is forced on, so redelivery after a reconnect rests on the disk queue rewinding in
// connected(). The will is offline(0), which carries no time field, and it is retained on the
// status topic so that a vanished station shows as offline. The request topic is subscribed only
// when answering is configured.
MqttConnection::Options StationPublisher::connectionOptions(const Config& config) {
    MqttConnection::Options o = MqttConnection::Options::from(config.mqtt);
    o.cleanSession = true;
    o.will = MqttConnection::Will{ImpfTopic::status(config.code), StationStatus::offline(0), true};
    o.maxRetryPause = config.maxRetryPause;
    if (config.answering) o.subscriptions = {ImpfTopic::request(config.code)};
    return o;
}

StationPublisher::StationPublisher(Config config)
    : config_(std::move(config)),
      statusTopic_(ImpfTopic::status(config_.code)),
      logTopic_(ImpfTopic::log(config_.code)),
      connection_(connectionOptions(config_), *this) {
    // The queue's limit is given in bytes, so 50 MB becomes 52428800. The queue's own warnings go
    // through say and reach the event log by drainLog.
    queue_ = std::make_unique<DiskQueue>(config_.queueDirectory, config_.mqtt.queueMegabytes * 1024 * 1024,
                                         [this](const std::string& line) { say(line, recording::Severity::Warning); });
    // The queue keeps its order, so messages left from an earlier run are offered before anything
    // new.
    const std::size_t left = queue_->pending();
    if (left > 0) {
        say("MQTT queue holds " + std::to_string(left) + " unsent message" + (left == 1 ? "" : "s") +
                " from an earlier run; they go out first",
            recording::Severity::Info);
    }
    // Each finished message from the batcher goes through enqueue into the disk queue. The
    // batcher's journal lives in the batch subdirectory of the queue.
    batcher_ = std::make_unique<MessageBatcher>(
        config_.code, config_.mqtt.level, config_.mqtt.secondsPerMessage, config_.metadata,
        [this](OutgoingMessage m) { enqueue(std::move(m)); }, config_.queueDirectory + "/batch");
    // The answerer starts last, after the queue and batcher exist, because answerRequests uses say
    // and resend_.
    if (config_.answering) answerer_ = std::thread([this] { answerRequests(); });
}

StationPublisher::~StationPublisher() { stop(); }

void StationPublisher::start() {
    // A non-empty blocked reason keeps the connection unstarted while the queue still fills.
    // trouble_ carries the reason so that trouble() can report it.
    if (!config_.mqtt.blocked.empty()) {
        // Nothing can be sent, yet everything is queued: once the cause is mended (a
        // password file is looked at again while the station runs; anything else
        // needs the program started again), the queue goes out.
        const std::string line = config_.mqtt.blocked + "; publishing to " + config_.mqtt.endpoint() +
                                 " cannot start: messages wait in " + config_.queueDirectory +
                                 (config_.mqtt.passwordFileRefused
                                      ? " until this is mended (the file is looked at again every minute)"
                                      : " until this is mended and the program is started again");
        say(line, recording::Severity::Warning);
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        trouble_ = line;
        return;
    }
    connection_.start();
}

// The blocked reason and trouble_ are cleared under the lock before the connection starts, so its
// first callbacks see no stale reason.
void StationPublisher::startWithPassword(const std::string& password) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        config_.mqtt.blocked.clear();
        config_.mqtt.password = password;
        trouble_.clear();
    }
    connection_.setPassword(password);
    connection_.start();
}

// The order is: the answerer ends, the batcher flushes its partial message into the queue, the
// connection stops, and the queue is synced. The joinable check lets a second call, from the
// destructor, skip the join.
void StationPublisher::stop() {
    if (answerer_.joinable()) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            stopAnswering_ = true;
        }
        requestCame_.notify_all();
        answerer_.join();
    }
    batcher_->flush();
    connection_.stop();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    queue_->sync();
}

void StationPublisher::valueReady(products::Interval interval, const products::FieldValue& value) {
    batcher_->valueReady(interval, value);
}

void StationPublisher::logLine(const std::string& line, std::int64_t time, recording::Severity severity) {
    // The syslog level of the severity goes in front of the line, so a warning starts with "<4>".
    enqueue(OutgoingMessage{logTopic_, "<" + std::to_string(recording::syslogLevel(severity)) + ">" + line, time, true});
}

void StationPublisher::enqueue(OutgoingMessage message) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    queue_->push(message);
}

// Only marks the status; idle publishes it when connected.
void StationPublisher::setStatus(const StationStatus& status) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    status_ = status;
    statusDirty_ = true;
}

void StationPublisher::setDataDirectory(const std::string& directory) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An unchanged directory returns early. A new one sets lookAgain_ and wakes the answerer, so
    // the held span is read again at once rather than up to 60 s later.
    if (directory == dataDirectory_) return;
    dataDirectory_ = directory;
    lookAgain_ = true;
    requestCame_.notify_all();
}

void StationPublisher::message(const std::string& topic, const std::string& payload) {
    // Only payloads on this station's request topic are kept.
    if (!config_.answering || topic != ImpfTopic::request(config_.code)) return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // They are answered one after another; a flood beyond 16 waiting is ignored (the
    // asker, without an answer, asks again later).
    if (requests_.size() >= 16) return;
    requests_.push_back(payload);
    requestCame_.notify_all();
}

// The lock is held except while reading data files and answering, so the connection thread is
// never stalled by file work. Requests are answered one at a time.
void StationPublisher::answerRequests() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    auto nextLook = std::chrono::steady_clock::now();
    for (;;) {
        if (lookAgain_ || std::chrono::steady_clock::now() >= nextLook) {
            lookAgain_ = false;
            // What the data files hold, for the status: read here, off the main thread.
            const std::string directory = dataDirectory_;
            lock.unlock();
            const auto held = directory.empty() ? std::nullopt : SpanAnswerer::held(directory);
            lock.lock();
            // A changed span marks the status for republishing if one exists. For example, held
            // 100..200 becoming 100..260 differs in `to`, so statusDirty_ is set.
            if (held_.has_value() != held.has_value() || (held && (held_->from != held->from || held_->to != held->to)))
                statusDirty_ = status_.has_value();
            held_ = held;
            nextLook = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        }
        // A timeout at nextLook returns with the predicate false. requests_ is then empty, so the
        // loop continues and the top re-reads the span.
        requestCame_.wait_until(lock, nextLook, [this] { return stopAnswering_ || lookAgain_ || !requests_.empty(); });
        if (stopAnswering_) return;
        if (requests_.empty()) continue;
        const std::string payload = requests_.front();
        requests_.pop_front();
        const std::string directory = dataDirectory_;
        const std::string topic = ImpfTopic::request(config_.code);
        lock.unlock();
        std::string problem;
        const auto request = SpanRequest::parse(payload, problem);
        SpanAnswerer::Answer answer;
        // An unparseable payload gets one message on the answer topic explaining the problem.
        // refusal is set so that it is also logged.
        if (!request) {
            answer.refusal = problem;
            answer.messages = {OutgoingMessage{ImpfTopic::answer(config_.code), SpanRequest::unreadable(problem), 0}};
        } else {
            answer = SpanAnswerer::answer(*request, directory, *config_.answering);
        }
        lock.lock();
        if (!answer.refusal.empty()) {
            say("Request on " + topic + " refused: " + (request ? request->compose() + ": " : std::string()) +
                    answer.refusal,
                recording::Severity::Info);
        }
        // Answers go to resend_ and not to the disk queue. connectionFailed drops them, and the
        // asker asks again.
        for (auto& m : answer.messages) resend_.push_back(std::move(m));
    }
}

// The lines are swapped out under the lock and written outside it, so the writer never holds the
// connection thread up.
void StationPublisher::drainLog(const LogWriter& write) {
    std::vector<std::pair<std::string, recording::Severity>> lines;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        lines.swap(ownLog_);
    }
    for (const auto& [line, severity] : lines) write(line, severity);
}

std::string StationPublisher::trouble() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return trouble_;
}

std::size_t StationPublisher::pending() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return queue_->pending();
}

// The recursive mutex lets say run from callers already holding the lock: connected,
// connectionFailed, and the queue's callback inside enqueue.
void StationPublisher::say(const std::string& line, recording::Severity severity) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ownLog_.emplace_back(line, severity);
}

// Unacknowledged messages are forgotten and the queue is rewound, so they go out again from the
// oldest. After an outage, lateThrough_ marks the last queued sequence and lateCount_ the backlog.
// checkLateDone reports once those are acknowledged.
void StationPublisher::connected() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    inflight_.clear();
    resentInflight_.clear();
    queue_->rewind();
    if (!everConnected_) {
        everConnected_ = true;
        say("MQTT publishing to " + config_.mqtt.endpoint() + (config_.mqtt.tls() ? " (TLS)" : "") + " as " +
                config_.mqtt.clientId,
            recording::Severity::Info);
    }
    trouble_.clear();
    if (down_) {
        down_ = false;
        downKind_.reset();
        lateThrough_ = queue_->lastSequence();
        lateCount_ = queue_->pending();
    }
    if (status_) statusDirty_ = true;
}

// The queue is not rewound here; connected() does that on the next success. downSince_ is set only
// at the start of an outage.
void StationPublisher::connectionFailed(MqttConnection::Failure kind, const std::string& reason) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    inflight_.clear();
    // An answer cut off is not finished: the collector, having no answer, asks again.
    resentInflight_.clear();
    resend_.clear();
    lateThrough_.reset();
    ++failedAttempts_;
    if (!down_) downSince_ = std::chrono::steady_clock::now();
    // One line when an outage begins, not one per try: a lost connection and the
    // tries that cannot reach the broker afterwards are the same outage; a refusal or
    // a TLS failure needs other action and gets its own line.
    const auto outage = [](MqttConnection::Failure k) {
        return k == MqttConnection::Failure::Lost ? MqttConnection::Failure::Unreachable : k;
    };
    if (!down_ || !downKind_ || outage(*downKind_) != outage(kind)) {
        say("MQTT broker " + config_.mqtt.endpoint() + " " + reason +
                "; recording goes on, messages wait in " + config_.queueDirectory + " until the broker takes them",
            recording::Severity::Warning);
    }
    trouble_ = "broker " + config_.mqtt.endpoint() + " " + reason;
    down_ = true;
    downKind_ = kind;
    downReason_ = reason;
}

// Ids not in inflight_, such as a status publish or a resent answer, acknowledge nothing in the
// queue.
void StationPublisher::published(int messageId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    resentInflight_.erase(messageId);
    const auto it = inflight_.find(messageId);
    if (it == inflight_.end()) return;
    queue_->acknowledge(it->second);
    inflight_.erase(it);
    checkLateDone();
}

void StationPublisher::checkLateDone() {
    // For example, with lateThrough_ 120, the line is logged once doneThrough reaches 120. The
    // seconds are counted from the start of the outage.
    if (!lateThrough_ || queue_->doneThrough() < *lateThrough_) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - downSince_).count();
    say("MQTT broker " + config_.mqtt.endpoint() + " back after " + std::to_string(seconds) + " s; " +
            std::to_string(lateCount_) + " message" + (lateCount_ == 1 ? "" : "s") + " sent late",
        recording::Severity::Info);
    lateThrough_.reset();
}

// The status goes out only when dirty, present and connected. The flag clears only if publish gave
// an id, so a failed publish is retried on the next idle.
void StationPublisher::idle() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (statusDirty_ && status_ && connection_.isConnected()) {
        StationStatus s = *status_;
        s.mqttBacklog = queue_->pending();
        if (held_) {
            s.heldFrom = held_->from;
            // heldTo stretches to the last recorded second when that is later. For example, held
            // to 1000 with lastSecond 1030 gives 1030, and an absent lastSecond keeps 1000.
            s.heldTo = std::max(held_->to, s.lastSecond.value_or(held_->to));
        }
        if (connection_.publish(statusTopic_, s.compose(), 1, true) >= 0) statusDirty_ = false;
    }
    if (connection_.isConnected()) {
        checkLateDone();
        // At most kWindow queued messages await acknowledgement. A failed publish rewinds the
        // queue and forgets them all, so they are offered again from the oldest.
        while (inflight_.size() < kWindow) {
            auto next = queue_->next();
            if (!next) break;
            const int mid = connection_.publish(next->second.topic, next->second.payload, 1, false);
            if (mid < 0) {
                queue_->rewind();
                inflight_.clear();
                break;
            }
            inflight_[mid] = next->first;
        }
        // Values sent again go out only when no live message waits.
        while (inflight_.size() + resentInflight_.size() < kWindow && !queue_->hasUnoffered() && !resend_.empty()) {
            const int mid = connection_.publish(resend_.front().topic, resend_.front().payload, 1, false);
            if (mid < 0) break;
            resentInflight_.insert(mid);
            resend_.pop_front();
        }
    }
    const auto now = std::chrono::steady_clock::now();
    // Syncs at most about once a second, whether connected or not.
    if (now - lastSync_ > std::chrono::seconds(1)) {
        queue_->sync();
        lastSync_ = now;
    }
}

// Answers still waiting in resend_ do not keep the publisher from counting as settled.
bool StationPublisher::settled() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inflight_.empty() && !queue_->hasUnoffered();
}

void StationPublisher::closing() {
    // With no status yet, time stays 0 and the farewell carries no time.
    std::int64_t time = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (status_) time = status_->time;
    }
    connection_.publish(statusTopic_, StationStatus::offline(time), 1, true);
}

}  // namespace zuva::network
