#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveLayout.h"
#include "archive/ArchiveSlice.h"
#include "archive/DayFileCache.h"
#include "archive/DayFileCounter.h"

namespace zuva::archive {

// Reads the network's archive; it never writes. Every path it opens is made from a
// station code checked to be three letters and from times it computes, so no
// request can lead it out of the archive's folder.
class ArchiveReader {
public:
    // `cacheBytes`: day file text kept for slices; `countedFiles`: day files whose
    // counts are kept (DayFileCounter).
    explicit ArchiveReader(std::string root, std::size_t cacheBytes = DayFileCache::kDefaultBytes,
                           std::size_t countedFiles = DayFileCounter::kMaxFiles);

    const ArchiveLayout& layout() const { return layout_; }

    // The codes (upper case) of the stations that have a folder, sorted.
    std::vector<std::string> stations() const;
    bool hasStation(const std::string& code) const;
    // The header of the station's newest day file (of any type and interval); nullopt
    // when it has none that can be read.
    std::optional<products::IagaHeader> header(const std::string& code);

    // The records from `first` (a multiple of the interval's step) for `count` steps.
    // Throws std::runtime_error when a day file exists but cannot be read.
    ArchiveSlice slice(const std::string& code, products::Interval interval, char typeLetter, std::int64_t first,
                       std::size_t count);
    // The day file for the UTC day that holds `dayTime`; null when there is none.
    std::shared_ptr<const ArchiveDayFile> day(const std::string& code, products::Interval interval, char typeLetter,
                                              std::int64_t dayTime);

    // The size of the station's quarantine file in bytes (0 when it has none); nullopt
    // when the station has no folder. A symbolic link there is not followed (0).
    std::optional<std::uint64_t> quarantineBytes(const std::string& code) const;
    // The counts of that day file, kept up to date from its changes alone; nullopt
    // when there is none. Throws std::runtime_error when it cannot be read.
    std::optional<DayFileCounter::Counts> counts(const std::string& code, products::Interval interval, char typeLetter,
                                                 std::int64_t dayTime);

    // The same with the file's runs of missing records and its counts when last looked at.
    DayFileCounter::Look look(const std::string& code, products::Interval interval, char typeLetter,
                              std::int64_t dayTime);

    DayFileCache& cache() { return cache_; }
    DayFileCounter& counter() { return counter_; }
    const DayFileCounter& counter() const { return counter_; }

private:
    ArchiveLayout layout_;
    DayFileCache cache_;
    DayFileCounter counter_;
};

}  // namespace zuva::archive
