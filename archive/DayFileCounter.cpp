#include "archive/DayFileCounter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "archive/ArchiveDayFile.h"
#include "products/IagaFormat.h"
#include "recording/FileBytes.h"

namespace zuva::archive {

namespace {

constexpr std::size_t kRecord = ArchiveDayFile::kRecord;

using Runs = DayFileCounter::Runs;

// Adds record `index` (with or without a value) after the records counted so far.
void addRecord(DayFileCounter::Counts& c, Runs& missing, std::size_t index, bool empty) {
    ++c.records;
    if (!empty) {
        ++c.present;
        return;
    }
    if (!missing.empty() && missing.back().second == index) {
        ++missing.back().second;
    } else {
        missing.emplace_back(index, index + 1);
    }
}

class Descriptor {
public:
    explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<DayFileCounter::Entry> DayFileCounter::whole(const std::string& path, std::int64_t dayStart,
                                                           products::Interval interval) const {
    const auto file = ArchiveDayFile::load(path, dayStart, interval);
    if (!file) return std::nullopt;
    Entry e;
    e.dayStart = dayStart;
    e.step = file->step();
    e.recordsStart = file->headerText().size();
    for (std::size_t i = 0; i < file->records(); ++i) addRecord(e.counts, e.missing, i, ArchiveDayFile::isMissing(file->record(i)));
    e.counts.gaps = e.missing.size();
    return e;
}

void DayFileCounter::update(Entry& e, const std::string& path, std::int64_t size) const {
    const Descriptor file(path);
    const std::string date = ArchiveDayFile::date(e.dayStart);
    std::string bytes;
    // Records that were missing may have been filled in since.
    Runs still;
    for (const auto& [from, to] : e.missing) {
        if (!recording::FileBytes::readAt(file.fd(), e.recordsStart + from * kRecord, (to - from) * kRecord, bytes))
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view r = std::string_view(bytes).substr((i - from) * kRecord, kRecord);
            if (!ArchiveDayFile::isMissing(r) && ArchiveDayFile::wellFormed(r, date, i, e.step)) {
                ++e.counts.present;
            } else if (!still.empty() && still.back().second == i) {
                ++still.back().second;
            } else {
                still.emplace_back(i, i + 1);
            }
        }
    }
    e.missing = std::move(still);
    // And what was appended after the last whole record counted.
    const std::size_t counted = e.recordsStart + e.counts.records * kRecord;
    const std::size_t perDay = static_cast<std::size_t>(86400 / e.step);
    if (static_cast<std::size_t>(size) > counted && e.counts.records < perDay) {
        if (!recording::FileBytes::readAt(file.fd(), counted, static_cast<std::size_t>(size) - counted, bytes))
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        for (std::size_t at = 0; at + kRecord <= bytes.size() && e.counts.records < perDay; at += kRecord) {
            const std::string_view r = std::string_view(bytes).substr(at, kRecord);
            // An append cut short or still under way: counted once it is whole.
            if (!ArchiveDayFile::wellFormed(r, date, e.counts.records, e.step)) break;
            addRecord(e.counts, e.missing, e.counts.records, ArchiveDayFile::isMissing(r));
        }
    }
    e.counts.gaps = e.missing.size();
}

const DayFileCounter::Entry* DayFileCounter::refresh(const std::string& path, std::int64_t dayStart,
                                                     products::Interval interval, std::optional<Counts>* before) {
    auto it = entries_.find(path);
    if (before) *before = it != entries_.end() ? std::optional<Counts>(it->second.counts) : std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (it != entries_.end()) entries_.erase(it);
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        throw std::runtime_error("cannot look at " + path + ": " + std::strerror(errno));
    }
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    const bool same = it != entries_.end() && it->second.inode == inode && it->second.dayStart == dayStart &&
                      it->second.step == products::IagaFormat::step(interval) && st.st_size >= it->second.size;
    if (same && it->second.size == st.st_size && it->second.mtimeNs == mtime) {
        it->second.used = ++uses_;
        return &it->second;
    }
    Entry e;
    if (same) {
        e = it->second;
        update(e, path, st.st_size);
        ++reads_.parts;
    } else {
        auto read = whole(path, dayStart, interval);
        if (!read) {  // gone since it was looked at
            if (it != entries_.end()) entries_.erase(it);
            return nullptr;
        }
        e = std::move(*read);
        ++reads_.whole;
    }
    e.inode = inode;
    e.size = st.st_size;
    e.mtimeNs = mtime;
    e.used = ++uses_;
    Entry& kept = entries_[path] = std::move(e);
    if (entries_.size() > maxFiles_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        if (&oldest->second == &kept) return &kept;  // kept only while it is looked at
        entries_.erase(oldest);
    }
    return &kept;
}

std::optional<DayFileCounter::Counts> DayFileCounter::counts(const std::string& path, std::int64_t dayStart,
                                                             products::Interval interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = refresh(path, dayStart, interval, nullptr);
    return e ? std::optional<Counts>(e->counts) : std::nullopt;
}

DayFileCounter::Look DayFileCounter::look(const std::string& path, std::int64_t dayStart,
                                          products::Interval interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    Look out;
    if (const Entry* e = refresh(path, dayStart, interval, &out.before)) {
        out.now = e->counts;
        out.missing = e->missing;
    }
    return out;
}

DayFileCounter::Reads DayFileCounter::reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

}  // namespace zuva::archive
