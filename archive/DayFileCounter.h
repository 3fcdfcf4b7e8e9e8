#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "products/FieldValue.h"

namespace zuva::archive {

// How many records of a day file are there, hold a value, and how many runs of
// records without one they make, kept per file and brought up to date cheaply: the
// collector only appends records and fills in records that were missing, so a file
// that grew under the same inode is read only where it can have changed (its runs of
// missing records and what was appended since). A file that was replaced or got
// shorter is counted anew. This is what monitoring asks for every few seconds about
// every station's day file, which is written to every second.
class DayFileCounter {
public:
    struct Counts {
        std::size_t records = 0;
        std::size_t present = 0;
        std::size_t gaps = 0;
        bool operator==(const Counts&) const = default;
    };
    struct Reads {
        std::uint64_t whole = 0;  // files read and counted from the start
        std::uint64_t parts = 0;  // files brought up to date from their changes
    };
    // Runs [from, to) of record places without a value, within the records there.
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    // A day file as it is now and as it was when last looked at.
    struct Look {
        std::optional<Counts> now;     // nullopt: there is no such file
        std::optional<Counts> before;  // nullopt: not looked at before, or it did not exist then
        Runs missing;                  // of the file as it is now
    };

    // `maxFiles`: files whose counts are kept at most; beyond, the least recently
    // looked at are forgotten (and read whole when looked at again).
    explicit DayFileCounter(std::size_t maxFiles = kMaxFiles) : maxFiles_(maxFiles) {}

    // The counts of the file at `path`; nullopt when it does not exist. Throws
    // std::runtime_error when it exists but cannot be read or has no IAGA-2002 header.
    std::optional<Counts> counts(const std::string& path, std::int64_t dayStart, products::Interval interval);
    // The same with the file's runs of missing records and its counts when it was last
    // looked at: a file that vanished or holds fewer records or values than then lost
    // some (the collector itself only appends and fills in).
    Look look(const std::string& path, std::int64_t dayStart, products::Interval interval);

    Reads reads() const;

    // Files whose counts are kept at most by default.
    static constexpr std::size_t kMaxFiles = 4096;

private:
    struct Entry {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::int64_t dayStart = 0;
        std::int64_t step = 1;
        std::size_t recordsStart = 0;
        Counts counts;
        Runs missing;
        std::uint64_t used = 0;
    };
    std::optional<Entry> whole(const std::string& path, std::int64_t dayStart, products::Interval interval) const;
    void update(Entry& e, const std::string& path, std::int64_t size) const;
    // Brings the file's entry up to date; null when the file does not exist. `before`
    // receives the counts it had. Called with mutex_ held.
    const Entry* refresh(const std::string& path, std::int64_t dayStart, products::Interval interval,
                         std::optional<Counts>* before);

    const std::size_t maxFiles_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t uses_ = 0;
    Reads reads_;
};

}  // namespace zuva::archive
