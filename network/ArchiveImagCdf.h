#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "products/FieldValue.h"
#include "products/cdf/LeapSecondTable.h"
#include "recording/BackgroundWriter.h"

namespace zuva::network {

// The ImagCDF day files of the collector's archive, made from its IAGA-2002 day files
// beside them (`<out>/<code>/abc_20260314_pt1s_1.cdf` next to `abc20260314vsec.sec`):
// a station's day is written when the first value of a later day comes for it, and
// written again when late values have come for a day already ended and none more for
// kSettle seconds (or at finish()), so that the file ends up with everything the
// archive holds. After a start, a station's first value makes the day before it when
// the archive's file of that day is newer than its ImagCDF file (a midnight passed
// while the collector was away). A file that cannot be made gets one log line each
// time it fails.
//
// The files are read and written on a worker thread, one day at a time, so that the
// message loop goes on taking the stations' values meanwhile (at midnight every
// station's day ends at once); the log lines and the count come back on the caller's
// thread with poll(). Days beyond the worker's queue wait their turn here.
class ArchiveImagCdf {
public:
    using Log = std::function<void(const std::string&)>;
    // Replaces a file's whole content (temporary file, rename); 0 or the errno.
    using Replace = std::function<int(const std::string& path, std::string_view bytes)>;
    static constexpr std::int64_t kSettle = 60;
    // How long finish() waits for the files (the collector's stop).
    static constexpr std::chrono::milliseconds kFinishLimit{20000};

    // `replace` runs on the worker thread; empty: settings::AtomicFileWriter::replace.
    ArchiveImagCdf(std::string outDirectory, Log log, std::function<std::int64_t()> now, bool gzip = false,
                   Replace replace = nullptr);

    // A value written into the archive (the collector archive's Written callback).
    void written(const std::string& code, products::Interval interval, std::int64_t time);
    // Logs what came of the files written since the last call, hands over the days
    // that wait, and the ended days that late values changed and that have settled.
    void poll();
    // Writes every ended day that late values changed (the collector stops), waiting
    // at most `limit` for the files; what is not written by then is logged.
    void finish(std::chrono::milliseconds limit = kFinishLimit);
    // Waits at most `limit` for the days handed over (and those waiting their turn),
    // then logs what came of them; true when all are done.
    bool waitForFiles(std::chrono::milliseconds limit);
    // The files written so far (for the log and the tests), as far as poll() has taken in.
    std::uint64_t filesWritten() const { return filesWritten_; }

private:
    using Key = std::tuple<std::string, products::Interval, std::int64_t>;  // code, interval, day
    void writeDay(const std::string& code, products::Interval interval, std::int64_t day);
    // Hands the days that wait to the worker, as far as its queue takes them.
    void handOver();
    // True when an IAGA-2002 file of the day is newer than its ImagCDF file (or has none).
    bool stale(const std::string& code, products::Interval interval, std::int64_t day) const;

    std::string out_;
    Log log_;
    std::function<std::int64_t()> now_;
    bool gzip_;
    Replace replace_;
    std::map<std::pair<std::string, products::Interval>, std::int64_t> newestDay_;
    std::map<Key, std::int64_t> changed_;  // ended days with late values: when the last came
    std::set<Key> due_;                    // days to write that the worker has not taken yet
    std::multiset<Key> inFlight_;          // days the worker has taken, no answer yet
    std::uint64_t filesWritten_ = 0;
    products::cdf::LeapSecondTable leaps_;
    // Last, so that it ends (its thread joined) before what its jobs refer to.
    recording::BackgroundWriter writer_;
};

}  // namespace zuva::network
