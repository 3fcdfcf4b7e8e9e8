#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "archive/ArchiveLimits.h"
#include "archive/ArchiveWriter.h"
#include "network/ImpfPayload.h"
#include "products/FieldValue.h"

namespace zuva::network {

// The collector's handling of the stations' messages: every data message of every
// station goes into the archive (archive::ArchiveWriter: the station's IAGA-2002 day
// files, within the archive's limits), so that the files equal what each station
// recorded. A message it cannot use changes nothing: the first ones of each hour get
// one log line each (once per topic), the rest are counted and summarised hourly, so
// that a flood of bad messages costs neither memory nor a log line each.
class CollectorArchive {
public:
    using Log = std::function<void(const std::string&)>;
    using Written = archive::ArchiveWriter::Written;
    // The collector's clock, UTC seconds.
    using Clock = std::function<std::int64_t()>;

    // Throws std::runtime_error when the archive folder cannot be opened.
    CollectorArchive(std::string outDirectory, Log log, archive::ArchiveLimits limits = {}, Clock clock = {});

    // A message from the broker. Returns true when it was a usable data message.
    bool message(const std::string& topic, const std::string& payload);
    // Hourly summaries and the values waiting for their day files; call often.
    void tick();
    void setWritten(Written written) { writer_.setWritten(std::move(written)); }
    void setRequested(archive::ArchiveWriter::Requested requested) { writer_.setRequested(std::move(requested)); }

    struct Counts {
        std::uint64_t messages = 0;     // data messages taken
        std::uint64_t values = 0;       // records written or filled in
        std::uint64_t repeats = 0;      // values already there
        std::uint64_t refused = 0;      // messages that could not be used
        std::uint64_t waiting = 0;      // values kept until their day files may be made
        std::uint64_t quarantined = 0;  // values kept in a quarantine file
        std::uint64_t lost = 0;         // values refused by a full quarantine file
    };
    const Counts& counts() const { return counts_; }

    // Payloads longer than this are refused unread (a day of one-second values is
    // about 2.6 MB).
    static constexpr std::size_t kMaxPayloadBytes = 4u * 1024u * 1024u;
    // Refused messages logged one by one per hour; the rest go into the summary.
    static constexpr std::size_t kLoggedRefusals = 20;

private:
    void refuse(const std::string& topic, const std::string& why);
    void summarise(std::int64_t now);

    archive::ArchiveWriter writer_;
    Log log_;
    Clock clock_;
    std::map<std::string, StationMetadata> metadata_;  // by station code, the newest seen
    std::set<std::string> refusedTopics_;  // logged this hour, at most kLoggedRefusals
    std::uint64_t unloggedRefusals_ = 0;   // refused this hour without a line of their own
    std::int64_t nextSummary_ = 0;
    Counts counts_;
};

}  // namespace zuva::network
