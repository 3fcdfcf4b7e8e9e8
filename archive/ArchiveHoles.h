#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "archive/ArchiveReader.h"

namespace zuva::archive {

// Finds what a station's day files lack: records not there (no day file, or a file
// that ends early) and records without any value (99999.00). A day found complete
// is not read again: the archive never loses a value it holds.
class ArchiveHoles {
public:
    struct Span {
        products::Interval interval = products::Interval::Second;
        std::int64_t from = 0;  // first and last time lacking, both on the interval's step
        std::int64_t to = 0;
    };
    // For a time, the last time of a span the search is to pass over (already asked
    // for), or nullopt when the time is not in one.
    using Skip = std::function<std::optional<std::int64_t>(std::int64_t)>;

    explicit ArchiveHoles(ArchiveReader& reader) : reader_(reader) {}

    // The oldest span that station `code` (day files of data type `letter`) lacks
    // between `from` and `to` (both ends included) outside the spans `skip` names:
    // from its first lacking time up to the last lacking one before a skipped span
    // begins, `to` or `maxLength` seconds. nullopt: nothing lacks. Throws
    // std::runtime_error when a day file exists but cannot be read.
    std::optional<Span> first(const std::string& code, char letter, products::Interval interval, std::int64_t from,
                              std::int64_t to, std::int64_t maxLength, const Skip& skip);

private:
    // Whether the day's file holds every record with a value; loads it for held() otherwise.
    bool dayComplete(const std::string& code, char letter, products::Interval interval, std::int64_t dayStart);
    // Whether the record of `time`, in the day dayComplete() loaded last, is there with a value.
    bool held(products::Interval interval, std::int64_t time) const;

    ArchiveReader& reader_;
    std::set<std::tuple<std::string, char, products::Interval, std::int64_t>> complete_;
    std::shared_ptr<const ArchiveDayFile> day_;  // the day file of the last time looked at
    std::int64_t dayStart_ = -1;
};

}  // namespace zuva::archive
