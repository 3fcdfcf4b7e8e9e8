#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "archive/ArchiveHoles.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveRoot.h"
#include "network/HealingRecord.h"
#include "network/SpanRequest.h"
#include "recording/LogSink.h"

namespace zuva::network {

// The collector's healing of its archive: for every station whose status says it is
// online, it looks for the seconds and minutes the archive lacks within what the
// station's data files hold (the status's "held" span) and the last `healDays` days,
// oldest first, and asks the station for them on zuva/<code>/request, one request in
// flight per station, at most a day of seconds (or 31 days of minutes) each. The
// station's values come as ordinary data messages; its answer on zuva/<code>/answer
// closes the request. What was asked and answered is kept per station
// (HealingRecord), so no span is asked for twice. Every search also looks at the
// station's day files of the days searched (a stat() each while they are unchanged):
// one that vanished or lost records since is logged, the answers for its day are
// forgotten and the day is searched again, so what the station still holds of it is
// asked for once more. Runs on the collector's connection thread; the clock is the
// collector's (UTC seconds).
class Healer {
public:
    using Clock = std::function<std::int64_t()>;
    // Publishes a request (QoS 1); false when the broker connection did not take it.
    using Publish = std::function<bool(const std::string& topic, const std::string& payload)>;

    // Throws std::runtime_error when the archive folder cannot be opened.
    Healer(const std::string& archivePath, int healDays, std::size_t maxStations, recording::LogSink& log,
           Clock clock);

    // A message from the broker: statuses, answers, and data topics (which tell the
    // station's publication level); anything else is ignored.
    void message(const std::string& topic, const std::string& payload);
    // Gives up requests without an answer and asks what is due; call often. Searches
    // the archive of at most one station per call.
    void tick(const Publish& publish);
    // Whether a value of station `code` lies in the span of its request in flight (or
    // one answered within the last kAnswerGrace seconds): such values are wanted now.
    bool requested(const std::string& code, products::Interval interval, std::int64_t time) const;
    // How often day files were read whole or in their changed parts.
    archive::DayFileCounter::Reads reads() const { return reader_.counter().reads(); }

    // A request without an answer after this long is given up and may be asked again
    // after as long once more. A day of seconds is about 8640 messages, some 4 MB; a
    // station sends them only while no live value waits, and over a 64 kbit/s link
    // they take about 9 minutes: 20 minutes leaves room for both.
    static constexpr std::int64_t kAnswerTimeout = 20 * 60;
    // Nothing later than this before the station's last second is asked for: its live
    // values (batched, and the one-minute values a filter's half-width later) still
    // come on their own.
    static constexpr std::int64_t kLiveMargin = 5 * 60;
    // A station with nothing to ask is searched again after this long.
    static constexpr std::int64_t kSearchPause = 60;
    // Values of an answered span may still be on their way behind the answer.
    static constexpr std::int64_t kAnswerGrace = 120;
    // A station with more messages than this waiting in its queue is not asked: its
    // queue fills the archive first.
    static constexpr std::uint64_t kMaxBacklog = 60;

private:
    struct Station {
        bool online = false;
        std::optional<std::int64_t> heldFrom, heldTo, lastSecond;
        std::uint64_t backlog = 0;
        char letter = 'v';  // the data type letter of its day files, from its data topics
        std::unique_ptr<HealingRecord> record;
        std::int64_t nextSearch = 0;
        // Per interval (seconds, minutes): up to here nothing lacks that was not asked for
        // already (an answer stays answered, and the collector never takes a record
        // away), so the next search begins after it; a day file lost sets it back.
        std::int64_t searched[2] = {INT64_MIN, INT64_MIN};
        bool badAnswerLogged = false;  // one line per request for answers not understood
        std::optional<SpanRequest> answered;  // the last answered span, until answeredUntil
        std::int64_t answeredUntil = 0;
    };

    Station* station(const std::string& code);
    HealingRecord& record(const std::string& code, Station& s);
    void status(const std::string& code, const std::string& payload);
    void answer(const std::string& code, const std::string& payload);
    void timeOut(const std::string& code, Station& s, std::int64_t now);
    void search(const std::string& code, Station& s, std::int64_t now, const Publish& publish);
    // Logs the day files noticed lost, forgets the answers for their days and sets
    // the station's search back to them.
    void lost(const std::string& code, Station& s, HealingRecord& r);
    std::string describe(const SpanRequest& r) const;

    archive::ArchiveRoot root_;
    archive::ArchiveReader reader_;
    archive::ArchiveHoles holes_;
    std::int64_t healDays_;
    std::size_t maxStations_;
    recording::LogSink& log_;
    Clock clock_;
    std::map<std::string, Station> stations_;
    std::string lastSearched_;  // round robin over the stations
};

}  // namespace zuva::network
