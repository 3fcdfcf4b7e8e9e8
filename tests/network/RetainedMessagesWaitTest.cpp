// When zuva-collect --status stops waiting for the retained statuses: 200 ms without
// one after the subscription is acknowledged, at most one second.
#include "network/RetainedMessagesWait.h"

#include <gtest/gtest.h>

namespace zuva::network {
namespace {

using namespace std::chrono_literals;
using Clock = RetainedMessagesWait::Clock;

TEST(RetainedMessagesWait, EndsAfterTheQuietTimeOrTheLimitNeverBeforeTheAcknowledgement) {
    const Clock::time_point t0{};
    RetainedMessagesWait wait;
    EXPECT_FALSE(wait.done(t0 + 10s));  // no acknowledgement yet: the broker has not answered
    wait.subscribed(t0);
    EXPECT_FALSE(wait.done(t0 + 199ms));
    EXPECT_TRUE(wait.done(t0 + 200ms));  // no station has a status: quiet at once

    // Retained statuses come in a burst, then quiet: done 200 ms after the last.
    RetainedMessagesWait burst;
    burst.subscribed(t0);
    for (int i = 1; i <= 5; ++i) burst.message(t0 + i * 30ms);
    EXPECT_FALSE(burst.done(t0 + 150ms + 199ms));
    EXPECT_TRUE(burst.done(t0 + 150ms + 200ms));

    // Stations publishing all the time leave no quiet: done one second after the acknowledgement.
    RetainedMessagesWait busy;
    busy.subscribed(t0);
    for (int i = 1; i <= 20; ++i) busy.message(t0 + i * 100ms);
    EXPECT_FALSE(busy.done(t0 + 999ms));
    EXPECT_TRUE(busy.done(t0 + 1000ms));
}

}  // namespace
}  // namespace zuva::network
