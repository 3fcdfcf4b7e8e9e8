#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zuva::web {

// The stations' retained status messages as last received from the broker, and
// whether the broker is there to keep them current.
struct StatusSnapshot {
    bool brokerConnected = false;
    // While the broker is away (or was never reached): since when the statuses are unknown.
    std::optional<std::int64_t> unknownSince;
    std::string brokerProblem;                  // the last failure, for the page
    std::map<std::string, std::string> payloads;  // station code (lower case) -> status message
};

}  // namespace zuva::web
