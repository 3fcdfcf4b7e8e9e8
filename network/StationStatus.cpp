/*
 * Turns a StationStatus into the JSON of the retained status message, and builds the short
 * "offline" message used for the last will and the farewell. compose writes the fields in a fixed
 * order, gives times as ISO UTC strings, and writes null where a value is unknown.
 */
#include "network/StationStatus.h"

#include "network/JsonWriter.h"
#include "network/UtcTime.h"

#ifndef ZUVA_VERSION
// Builds that define no version report "unknown".
#define ZUVA_VERSION "unknown"
#endif

namespace zuva::network {

const char* StationStatus::programVersion() { return ZUVA_VERSION; }

// Recording wins over waitingFor: recording with waitingFor "disk" still gives "recording".
std::string StationStatus::state() const {
    if (recording) return "recording";
    if (!waitingFor.empty()) return "waiting";
    return "stopped";
}

std::string StationStatus::compose() const {
    const auto iso = [](std::int64_t t) { return UtcTime::fromEpoch(t).iso(true); };
    // Seconds and days to three decimals; null until the part that knows them reports.
    const auto seconds = [](JsonWriter& w, const std::optional<double>& v) {
        if (v) w.fixed(*v, 3);
        else w.null();
    };
    JsonWriter w;
    w.beginObject().key("state").string(state());
    // waitingFor appears only in the waiting state, matching state().
    if (!recording && !waitingFor.empty()) w.key("waitingFor").string(waitingFor);
    w.key("time").string(iso(time));
    w.key("version").string(programVersion());
    w.key("dataFile").string(dataFile);
    w.key("lastSecond");
    if (lastSecond) w.string(iso(*lastSecond));
    else w.null();
    w.key("backlogSeconds").integer(backlogSeconds);
    w.key("port").string(port);
    seconds(w.key("diskDaysLeft"), diskDaysLeft);
    seconds(w.key("clockOffsetSeconds"), clockOffsetSeconds);
    seconds(w.key("clockLimitSeconds"), clockLimitSeconds);
    w.key("clockOffsetExceeded").boolean(clockOffsetExceeded);
    w.key("publishing").string(publishing);
    w.key("mqttBacklog").integer(mqttBacklog);
    w.key("held");
    // The held object needs both ends; with either missing it is null.
    if (heldFrom && heldTo) w.beginObject().key("from").string(iso(*heldFrom)).key("to").string(iso(*heldTo)).endObject();
    else w.null();
    w.key("counters").beginObject();
    w.key("secondsRecorded").integer(secondsRecorded).key("secondsMissing").integer(secondsMissing);
    w.key("samplesFilled").integer(samplesFilled).key("frameErrors").integer(frameErrors);
    w.key("portLosses").integer(portLosses).endObject();
    return w.endObject().take();
}

std::string StationStatus::offline(std::int64_t time) {
    JsonWriter w;
    w.beginObject().key("state").string("offline");
    // A zero time is left out, giving {"state":"offline"}, as in the will.
    if (time != 0) w.key("time").string(UtcTime::fromEpoch(time).iso(true));
    return w.endObject().take();
}

}  // namespace zuva::network
