#include "archive/DayFileCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zuva::archive {

std::shared_ptr<const ArchiveDayFile> DayFileCache::get(const std::string& path, std::int64_t dayStart,
                                                        products::Interval interval) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        throw std::runtime_error("cannot look at " + path + ": " + std::strerror(errno));
    }
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(path);
        if (it != entries_.end() && it->second.mtimeNs == mtime && it->second.size == st.st_size &&
            it->second.inode == st.st_ino && it->second.file->dayStart() == dayStart) {
            uses_.splice(uses_.begin(), uses_, it->second.use);
            ++counts_.hits;
            return it->second.file;
        }
    }
    // Read outside the lock: other threads go on serving what is cached meanwhile.
    auto file = ArchiveDayFile::load(path, dayStart, interval);
    if (!file) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.reads;
    auto it = entries_.find(path);
    if (it != entries_.end()) {
        bytes_ -= it->second.file->bytes();
        uses_.erase(it->second.use);
        entries_.erase(it);
    }
    if (file->bytes() > maxBytes_) return file;  // served, not kept
    uses_.push_front(path);
    entries_[path] = Entry{mtime, st.st_size, static_cast<std::uint64_t>(st.st_ino), file, uses_.begin()};
    bytes_ += file->bytes();
    while (bytes_ > maxBytes_ && !uses_.empty()) {
        auto last = entries_.find(uses_.back());
        bytes_ -= last->second.file->bytes();
        entries_.erase(last);
        uses_.pop_back();
    }
    return file;
}

DayFileCache::Counts DayFileCache::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

std::size_t DayFileCache::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

}  // namespace zuva::archive
