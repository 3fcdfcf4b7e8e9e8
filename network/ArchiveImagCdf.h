#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "products/FieldValue.h"
#include "products/cdf/LeapSecondTable.h"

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
class ArchiveImagCdf {
public:
    using Log = std::function<void(const std::string&)>;
    static constexpr std::int64_t kSettle = 60;

    ArchiveImagCdf(std::string outDirectory, Log log, std::function<std::int64_t()> now, bool gzip = false);

    // A value written into the archive (the collector archive's Written callback).
    void written(const std::string& code, products::Interval interval, std::int64_t time);
    // Writes the ended days that late values changed and that have settled.
    void poll();
    // Writes every ended day that late values changed (the collector stops).
    void finish();
    // The files written so far (for the log and the tests).
    std::uint64_t filesWritten() const { return filesWritten_; }

private:
    using Key = std::tuple<std::string, products::Interval, std::int64_t>;  // code, interval, day
    void writeDay(const std::string& code, products::Interval interval, std::int64_t day);
    // True when an IAGA-2002 file of the day is newer than its ImagCDF file (or has none).
    bool stale(const std::string& code, products::Interval interval, std::int64_t day) const;

    std::string out_;
    Log log_;
    std::function<std::int64_t()> now_;
    bool gzip_;
    std::map<std::pair<std::string, products::Interval>, std::int64_t> newestDay_;
    std::map<Key, std::int64_t> changed_;  // ended days with late values: when the last came
    std::uint64_t filesWritten_ = 0;
    products::cdf::LeapSecondTable leaps_;
};

}  // namespace zuva::network
