#pragma once

#include <chrono>
#include <optional>

namespace zuva::network {

// When to stop waiting for the retained messages of a subscription: the broker sends
// them right after it has acknowledged the subscription, so the wait ends once none
// has come for kQuiet, and at the latest kMost after the acknowledgement (stations
// that publish all the time never leave a quiet moment).
class RetainedMessagesWait {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{200};
    static constexpr std::chrono::milliseconds kMost{1000};

    void subscribed(Clock::time_point now) {
        subscribedAt_ = now;
        lastMessage_ = now;
    }
    void message(Clock::time_point now) { lastMessage_ = now; }
    bool isSubscribed() const { return subscribedAt_.has_value(); }
    // True once the retained messages are taken to be all there.
    bool done(Clock::time_point now) const {
        return subscribedAt_ && (now - lastMessage_ >= kQuiet || now - *subscribedAt_ >= kMost);
    }

private:
    std::optional<Clock::time_point> subscribedAt_;
    Clock::time_point lastMessage_{};
};

}  // namespace zuva::network
