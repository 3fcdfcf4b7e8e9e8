#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "products/FieldValueListener.h"
#include "products/ImagCdfDay.h"
#include "products/IagaStationHeader.h"
#include "products/cdf/LeapSecondTable.h"
#include "recording/BackgroundWriter.h"
#include "recording/LogSink.h"
#include "settings/StationSettings.h"

namespace zuva::products {

// The running recorder's ImagCDF day files: keeps the one-second and one-minute values
// of the current UTC day and writes the day's two files ("abc_20260314_pt1s_1.cdf",
// "..._pt1m_1.cdf") when the first value of a later day comes, and at flush() (the end
// of a run) with the day so far; always the whole day, FILLVAL where nothing came (yet).
// Each file is replaced whole through a temporary file and a rename, so a reader never
// sees half a file.
//
// The files are made and written on a worker thread (a day takes a good part of a
// second, more on a slow disk), so the seconds keep coming meanwhile; what came of it
// is logged on the caller's thread by the next value or poll(). A day stays held until
// its files are written; a value that comes for it meanwhile (a one-minute value that
// trails the day's end) has it written again.
//
// A file of the day already there (an earlier run of the same day) gives the values
// this run has not; one that does not fit (another station or interval, not ImagCDF)
// is moved aside to "<name>.old" with a log line. A day whose files cannot be written
// is kept and tried again with every later minute, reporting the failure once; at most
// kMaxWaitingDays days wait, the oldest is given up beyond that with a log line.
class ImagCdfDayFiles final : public FieldValueListener {
public:
    // Replaces a file's whole content (temporary file, rename); 0 or the errno.
    using Replace = std::function<int(const std::string& path, std::string_view bytes)>;
    struct Services {
        recording::LogSink& log;
        std::function<PositionTexts()> position;  // for the header's position when the settings have none
        std::function<std::int64_t()> now;        // POSIX seconds, the PublicationDate
        // Runs on the worker thread; empty: settings::AtomicFileWriter::replace.
        Replace replace = nullptr;
    };
    static constexpr std::size_t kMaxWaitingDays = 3;
    // How long the end of a run waits for the files: well within the service
    // manager's stop time-out (30 s), with room for the rest of the shut-down.
    static constexpr std::chrono::milliseconds kFlushLimit{20000};

    ImagCdfDayFiles(const Services& services, const settings::StationSettings& station, std::string directory,
                    const cdf::LeapSecondTable& leaps);

    void valueReady(Interval interval, const FieldValue& value) override;
    // Logs what came of the files written since the last call and hands over the days
    // that wait; the owner's timer calls it about once a second, also between runs.
    void poll();
    // Writes the current day's files with what it holds so far, and whatever waits,
    // waiting for them at most `limit`; what is not written by then is logged as lost
    // to the end of the program (never half a file: the temporary file is not renamed).
    void flush(std::chrono::milliseconds limit = kFlushLimit);
    // Waits at most `limit` for the files handed to the worker, then logs what came of
    // them; true when all are done.
    bool waitForWrites(std::chrono::milliseconds limit);
    void setDirectory(const std::string& directory) { directory_ = directory; }
    // Ended days whose files are not written yet (waiting, being written or failing).
    std::size_t waitingDays() const;
    // The path a day's file of an interval goes to.
    std::string pathOf(std::int64_t day, Interval interval) const;

private:
    struct Day {
        std::int64_t day = 0;
        std::vector<FieldValue> seconds;  // 86400
        std::vector<FieldValue> minutes;  // 1440
        bool merged = false;              // an earlier run's file was taken in
        bool dirty = false;               // values came since the files were handed over
        bool writing = false;             // handed to the worker, no answer yet
        bool failing = false;             // the last write failed (reported once)
    };

    Day& dayOf(std::int64_t day);
    Day* find(std::int64_t day);
    void mergeEarlier(Day& d);
    // Hands the ended days that need it to the worker; with `retry` also those that failed.
    void handOver(bool retry, bool current);
    bool submit(Day& d);
    void written(std::int64_t day, const std::string& failedPath, const std::string& why);
    // Drops the ended days that are written, and gives up the oldest beyond the bound.
    void tidy();
    ImagCdfDay content(const Day& d, Interval interval) const;

    Services services_;
    settings::StationSettings station_;
    std::string directory_;
    const cdf::LeapSecondTable& leaps_;
    std::deque<Day> days_;  // in order of time; the current day last
    // Last, so that it ends (its thread joined) before what its jobs refer to.
    recording::BackgroundWriter writer_;
};

}  // namespace zuva::products
