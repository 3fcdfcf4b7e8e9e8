#pragma once

#include <cstdint>
#include <string>

namespace zuva::network {

// One message on its way to the broker: topic, payload and the UTC second it is
// about (its first value, or the time of a log line), which the queue names when it
// has to drop it. A full queue drops event-log lines before data.
struct OutgoingMessage {
    std::string topic;
    std::string payload;
    std::int64_t dataTime = 0;
    bool logLine = false;
};

}  // namespace zuva::network
