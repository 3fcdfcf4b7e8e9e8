#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archive/ArchiveDayFile.h"

namespace zuva::archive {

// Day files as last read, shared by every reader thread. A file is read again when
// its modification time, size or inode changed, so several readers of one archive
// never serve stale data; the least recently used files leave the cache beyond
// `maxBytes` of file text.
class DayFileCache {
public:
    explicit DayFileCache(std::size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

    static constexpr std::size_t kDefaultBytes = 256u << 20;

    // The file at `path`; null when it does not exist. Throws std::runtime_error when
    // it exists but cannot be read.
    std::shared_ptr<const ArchiveDayFile> get(const std::string& path, std::int64_t dayStart,
                                              products::Interval interval);

    struct Counts {
        std::uint64_t hits = 0;
        std::uint64_t reads = 0;
    };
    Counts counts() const;
    std::size_t bytes() const;

private:
    struct Entry {
        std::int64_t mtimeNs = 0;
        std::int64_t size = -1;
        std::uint64_t inode = 0;
        std::shared_ptr<const ArchiveDayFile> file;
        std::list<std::string>::iterator use;
    };

    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::list<std::string> uses_;  // most recent first
    std::size_t bytes_ = 0;
    Counts counts_;
};

}  // namespace zuva::archive
