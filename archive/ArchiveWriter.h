#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveLimits.h"
#include "archive/ArchiveRoot.h"
#include "archive/ArchiveValue.h"
#include "archive/DayFile.h"
#include "products/IagaHeader.h"

namespace zuva::archive {

// Writes values into the archive: each station's IAGA-2002 day files under
// `<root>/<code>/`, one-second and one-minute, one file per publication level, late
// values filled in and repeated ones ignored. Keeps the most recently used day files
// open. What it writes stays within the limits, so that disk use follows what the
// stations really measure:
// - at most `maxStations` station folders;
// - at most `newDaysPerHour` new day files a station (values the collector asked the
//   station for excepted); values for further days wait
//   in the station's "waiting.dat" (24 bytes a value) and are written once their
//   day files may be made (checked every minute);
// - values dated outside the window around the collector's clock go into the
//   station's "quarantine.txt", up to `quarantineBytes`; its fill is logged hourly;
// - times outside the years 0000 to 9999, which IAGA-2002 cannot date, are refused.
// Nothing below the root is reached through a symbolic link.
class ArchiveWriter {
public:
    using Log = std::function<void(const std::string&)>;
    // Told of every value written: station code, interval, the value's time.
    using Written = std::function<void(const std::string&, products::Interval, std::int64_t)>;

    struct Outcome {
        std::uint64_t written = 0;      // records written or filled in
        std::uint64_t repeats = 0;      // values already there
        std::uint64_t waiting = 0;      // kept until their day files may be made
        std::uint64_t quarantined = 0;  // kept in the quarantine file
        std::uint64_t lost = 0;         // refused: the quarantine file is full
        std::string refused;            // non-empty: nothing written, and why
    };

    // Throws std::runtime_error when the root folder cannot be opened.
    ArchiveWriter(const std::string& root, ArchiveLimits limits, Log log);

    // The station's description for the headers of the interval's day files made from
    // now on (source, name, position, orientation, digital sampling, comments; code,
    // interval type and data type are filled in).
    void describe(const std::string& code, products::Interval interval, const products::IagaHeader& description);

    // Values of station `code`; `now` is the collector's clock (UTC seconds). Throws
    // std::runtime_error when a file cannot be made, read or written.
    Outcome put(const std::string& code, const std::vector<ArchiveValue>& values, std::int64_t now);

    // Writes waiting values whose day files may now be made (at most once a minute)
    // and logs the stations' quarantine and waiting values once an hour.
    void tick(std::int64_t now);

    void setWritten(Written written) { written_ = std::move(written); }
    // Whether a value of station `code` was asked for by the collector itself: a day
    // file for it is made at once, without counting against `newDaysPerHour`.
    using Requested = std::function<bool(const std::string&, products::Interval, std::int64_t)>;
    void setRequested(Requested requested) { requested_ = std::move(requested); }
    std::size_t stationCount() const { return stations_.size(); }
    const std::string& rootPath() const { return root_.path(); }

    // The IAGA-2002 data type of publication levels 1..4.
    static const char* dataType(int level);
    // Within the years 0000 to 9999.
    static bool inIagaYears(std::int64_t time);

    // Open day files at most; the least recently used is closed beyond it.
    static constexpr std::size_t kOpenFiles = 256;

private:
    struct Station {
        bool loaded = false;
        std::deque<std::int64_t> madeDays;  // when this station's newest day files were made
        std::uint64_t waiting = 0;
        std::uint64_t quarantineBytes = 0;
        std::uint64_t quarantinedSinceReport = 0;
        std::uint64_t lostSinceReport = 0;
    };

    Station* station(const std::string& code);
    bool mayMakeDay(Station& station, std::int64_t now) const;
    DayFile* file(const std::string& code, int dirFd, const ArchiveValue& value, Station& station, std::int64_t now);
    void write(const std::string& code, DayFile& file, const ArchiveValue& value, Outcome& outcome);
    void drain(const std::string& code, Station& station, std::int64_t now);
    void report(std::int64_t now);

    ArchiveRoot root_;
    ArchiveLimits limits_;
    Log log_;
    Written written_;
    Requested requested_;
    std::map<std::string, Station> stations_;
    std::map<std::string, std::unique_ptr<DayFile>> files_;
    std::map<std::string, std::uint64_t> lastUse_;
    std::uint64_t useCounter_ = 0;
    std::uint64_t putStart_ = 0;  // useCounter_ when the current put() began
    // By station code and interval, the newest seen.
    std::map<std::pair<std::string, products::Interval>, products::IagaHeader> descriptions_;
    std::int64_t nextDrain_ = 0;
    std::int64_t nextReport_ = 0;
};

}  // namespace zuva::archive
