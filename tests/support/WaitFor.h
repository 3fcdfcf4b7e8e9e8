#pragma once

// Waiting for what another process or thread does: the condition is looked at every
// 100 ms and the wait ends as soon as it holds, so a generous limit costs nothing on a
// quick machine and keeps a busy one from failing.

#include <chrono>
#include <thread>

namespace zuva::support {

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace zuva::support
