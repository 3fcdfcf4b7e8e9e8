#pragma once

#include <optional>
#include <string>
#include <vector>

#include "network/ImpfPayload.h"
#include "network/OutgoingMessage.h"
#include "network/SpanRequest.h"
#include "settings/StationSettings.h"

namespace zuva::network {

// Answers a span request from the station's own data files: the values are made
// through the same filters as the live values (as `zuva-file iaga` makes them) and
// batched as the live values are, so that they fill the archive exactly as they
// would have come; the answer message follows them. A request outside what the data
// files hold is refused with a reason. Runs off the main thread: it reads files.
class SpanAnswerer {
public:
    struct Station {
        settings::StationSettings settings;  // IagaCode and the metadata
        int level = 1;
        int secondsPerMessage = 10;
        StationMetadata metadata;
    };
    struct Answer {
        std::vector<OutgoingMessage> messages;  // the values, then the answer
        std::string refusal;                    // why it was refused; empty: answered
    };
    struct Held {
        std::int64_t from = 0;  // the first and last second the data files hold
        std::int64_t to = 0;
    };

    static Answer answer(const SpanRequest& request, const std::string& directory, const Station& station);
    // What the data files in `directory` hold; nullopt: none with records.
    static std::optional<Held> held(const std::string& directory);
};

}  // namespace zuva::network
