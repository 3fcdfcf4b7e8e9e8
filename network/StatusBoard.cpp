/*
 * Keeps the latest retained status payload of each station and turns each one into a single line
 * of text for display. message stores or clears payloads by the station code taken from the topic.
 * lines parses each payload and falls back to a placeholder for every field that is missing or has
 * the wrong type.
 */
#include "network/StatusBoard.h"

#include "network/ImpfTopic.h"
#include "network/BoundedJson.h"
#include "network/UtcTime.h"

namespace zuva::network {

bool StatusBoard::message(const std::string& topic, const std::string& payload) {
    const std::string code = ImpfTopic::statusCode(topic);
    // A topic that yields no code is not a status topic; false tells the caller to handle the
    // message elsewhere.
    if (code.empty()) return false;
    if (payload.empty()) {
        stations_.erase(code);  // a retained status cleared
    } else {
        stations_[code] = payload;
    }
    return true;
}

// An unparseable payload, or one that is not an object, still gets a line naming the problem, so a
// station never silently disappears.
std::vector<std::string> StatusBoard::lines(std::int64_t now) const {
    std::vector<std::string> out;
    for (const auto& [code, payload] : stations_) {
        std::string problem;
        const auto json = BoundedJson::parse(payload, problem);
        if (json && !json->is_object()) problem = "no JSON object";
        if (!json || !json->is_object()) {
            out.push_back(code + "  unreadable status (" + problem + ")");
            continue;
        }
        const auto state = json->find("state");
        std::string line = code + "  " + (state != json->end() && state->is_string() ? state->get<std::string>() : "unknown");
        if (const auto awaited = json->find("waitingFor"); awaited != json->end() && awaited->is_string())
            line += " for the " + awaited->get<std::string>();
        const auto last = json->find("lastSecond");
        const auto time = last != json->end() && last->is_string() ? UtcTime::parseIso(last->get<std::string>()) : std::nullopt;
        if (time) {
            // The lag is now minus the last second: now 1000 with last second 990 gives "lag 10
            // s".
            line += "  last second " + time->iso(true) + "  lag " + std::to_string(now - time->toEpoch()) + " s";
        } else {
            line += "  no second recorded";
        }
        if (const auto backlog = json->find("mqttBacklog"); backlog != json->end() && backlog->is_number())
            line += "  waiting " + std::to_string(static_cast<long long>(backlog->get<double>())) + " messages";
        if (const auto exceeded = json->find("clockOffsetExceeded");
            exceeded != json->end() && exceeded->is_boolean() && exceeded->get<bool>())
            line += "  clock offset beyond the limit";
        out.push_back(line);
    }
    return out;
}

}  // namespace zuva::network
