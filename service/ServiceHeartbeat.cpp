/*
 * Each tick tells the watchdog gate whether silence is expected, sends the status line only when
 * it differs from the last one sent, and then feeds the watchdog if the gate allows it.
 */
#include "service/ServiceHeartbeat.h"

namespace zuva::service {

std::string ServiceHeartbeat::statusLine(const StationState& s) {
    const std::string mqtt = s.publishing.empty() ? std::string() : "; MQTT: " + s.publishing;
    // Waiting states take precedence and leave out the last second and the backlog.
    if (s.waitingForPort && s.waitingForDirectory) {
        return "Waiting for the port " + s.port + " and the output directory " + s.directory + mqtt;
    }
    if (s.waitingForPort) return "Waiting for the port " + s.port + mqtt;
    if (s.waitingForDirectory) return "Waiting for the output directory " + s.directory + mqtt;
    std::string line;
    if (s.portLost) {
        line = "Port lost, reconnecting: " + s.port;
    } else if (s.running) {
        line = "Recording";
    } else {
        line = "Not recording";
    }
    line += "; last second " + (s.lastSecond.empty() ? std::string("none") : s.lastSecond);
    line += "; backlog " + std::to_string(s.backlogSeconds) + " s";
    return line + mqtt;
}

void ServiceHeartbeat::tick(const StationState& state, WatchdogGate::Clock::time_point now) {
    // Silence is accounted for whenever seconds cannot arrive: while waiting, with the port lost,
    // or when not recording. This is set before mayFeed is asked at the same instant.
    gate_.setSilenceAccounted(state.waitingForPort || state.waitingForDirectory || state.portLost || !state.running,
                              now);
    const std::string line = statusLine(state);
    // Repeated identical states send no STATUS line.
    if (line != lastStatus_) {
        notifier_.status(line);
        lastStatus_ = line;
    }
    if (gate_.mayFeed(now)) notifier_.watchdog();
}

}  // namespace zuva::service
