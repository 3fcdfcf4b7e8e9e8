#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveReader.h"
#include "archive/DayFileCounter.h"

namespace zuva::archive {

// Finds what a station's day files lack: records not there (no day file, or a file
// that ends early) and records without any value (99999.00). Day files are looked at
// through the reader's DayFileCounter: a file unchanged since it was last looked at
// costs one stat() and is not read again, one the collector appended to or filled in
// is read only where it changed. And since it remembers what each file held, a file
// that vanished or holds fewer records or values than before is noticed as a loss.
class ArchiveHoles {
public:
    struct Span {
        products::Interval interval = products::Interval::Second;
        std::int64_t from = 0;  // first and last time lacking, both on the interval's step
        std::int64_t to = 0;
    };
    // A day file that lost records since it was last looked at.
    struct Loss {
        std::string path;
        products::Interval interval = products::Interval::Second;
        std::int64_t dayStart = 0;
        DayFileCounter::Counts before;
        std::optional<DayFileCounter::Counts> now;  // nullopt: the file is gone
    };
    // For a time, the last time of a span the search is to pass over (already asked
    // for), or nullopt when the time is not in one.
    using Skip = std::function<std::optional<std::int64_t>(std::int64_t)>;

    explicit ArchiveHoles(ArchiveReader& reader) : reader_(reader) {}

    // The oldest span that station `code` (day files of data type `letter`) lacks
    // between `from` and `to` (both ends included) outside the spans `skip` names:
    // from its first lacking time up to the last lacking one before a skipped span
    // begins, a day without anything lacking, `to` or `maxLength` seconds. nullopt:
    // nothing lacks. Throws std::runtime_error when a day file exists but cannot be read.
    std::optional<Span> first(const std::string& code, char letter, products::Interval interval, std::int64_t from,
                              std::int64_t to, std::int64_t maxLength, const Skip& skip);
    // Looks at the station's day files of the days from `from` to `to`, so that a loss
    // among them is noticed. Throws as first() does.
    void watch(const std::string& code, char letter, products::Interval interval, std::int64_t from, std::int64_t to);
    // The losses noticed by first() and watch() since the last call, in the order noticed.
    std::vector<Loss> takeLosses() { return std::exchange(losses_, {}); }

    // Losses kept for takeLosses() at most; further ones are not kept.
    static constexpr std::size_t kMaxLosses = 1024;

private:
    // The runs [from, to) of the day's record places that lack a value: records
    // without one and the places after the file's end (all of them without a file).
    DayFileCounter::Runs lacking(const std::string& code, char letter, products::Interval interval,
                                 std::int64_t dayStart);

    ArchiveReader& reader_;
    std::vector<Loss> losses_;
};

}  // namespace zuva::archive
