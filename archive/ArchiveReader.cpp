#include "archive/ArchiveReader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "archive/QuarantineFile.h"
#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

namespace {

struct DirCloser {
    void operator()(DIR* d) const {
        if (d) ::closedir(d);
    }
};

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The day, type letter and interval of a day file's name "abc20260314vsec.sec".
struct DayFileName {
    std::int64_t day = 0;
    char letter = 'v';
    products::Interval interval = products::Interval::Second;
};

std::optional<DayFileName> parseName(const std::string& code, const std::string& name) {
    if (name.size() != 19 || name.compare(0, 3, code) != 0) return std::nullopt;
    for (std::size_t i = 3; i < 11; ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const std::string kind = name.substr(12, 3);
    if ((kind != "sec" && kind != "min") || name[15] != '.' || name.compare(16, 3, kind) != 0) return std::nullopt;
    const int year = std::stoi(name.substr(3, 4)), month = std::stoi(name.substr(7, 2)), day = std::stoi(name.substr(9, 2));
    if (!recording::UtcCalendar::validDate(year, month, day)) return std::nullopt;
    DayFileName out;
    out.day = recording::UtcCalendar::daysFromCivil(year, month, day) * 86400;
    out.letter = name[11];
    out.interval = kind == "sec" ? products::Interval::Second : products::Interval::Minute;
    return out;
}

}  // namespace

ArchiveReader::ArchiveReader(std::string root, std::size_t cacheBytes, std::size_t countedFiles)
    : layout_(std::move(root)), cache_(cacheBytes), counter_(countedFiles) {}

std::vector<std::string> ArchiveReader::stations() const {
    std::vector<std::string> out;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(layout_.root().c_str()));
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!ArchiveLayout::validCode(name) || name != ArchiveLayout::lower(name)) continue;
        if (isDirectory(layout_.root() + "/" + name)) out.push_back(ArchiveLayout::upper(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool ArchiveReader::hasStation(const std::string& code) const {
    return ArchiveLayout::validCode(code) && isDirectory(layout_.stationFolder(code));
}

std::optional<std::uint64_t> ArchiveReader::quarantineBytes(const std::string& code) const {
    if (!hasStation(code)) return std::nullopt;
    const std::string path = layout_.stationFolder(code) + "/" + QuarantineFile::kFileName;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<products::IagaHeader> ArchiveReader::header(const std::string& code) {
    if (!hasStation(code)) return std::nullopt;
    const std::string folder = layout_.stationFolder(code);
    const std::string lowerCode = ArchiveLayout::lower(code);
    std::vector<std::pair<std::string, DayFileName>> files;
    {
        std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) return std::nullopt;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (const auto parsed = parseName(lowerCode, name)) files.emplace_back(name, *parsed);
        }
    }
    // Newest day first; within a day the names' order (one-minute before one-second).
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.second.day != b.second.day ? a.second.day > b.second.day : a.first < b.first;
    });
    for (const auto& [name, parsed] : files) {
        try {
            if (auto file = cache_.get(folder + "/" + name, parsed.day, parsed.interval)) return file->header();
        } catch (const std::exception&) {
            // An unreadable file: the next older one may tell.
        }
    }
    return std::nullopt;
}

std::shared_ptr<const ArchiveDayFile> ArchiveReader::day(const std::string& code, products::Interval interval,
                                                         char typeLetter, std::int64_t dayTime) {
    const std::string path = layout_.dayFile(code, dayTime, typeLetter, interval);
    if (path.empty()) return nullptr;
    return cache_.get(path, recording::UtcCalendar::dayStart(dayTime), interval);
}

std::optional<DayFileCounter::Counts> ArchiveReader::counts(const std::string& code, products::Interval interval,
                                                           char typeLetter, std::int64_t dayTime) {
    const std::string path = layout_.dayFile(code, dayTime, typeLetter, interval);
    if (path.empty()) return std::nullopt;
    return counter_.counts(path, recording::UtcCalendar::dayStart(dayTime), interval);
}

DayFileCounter::Look ArchiveReader::look(const std::string& code, products::Interval interval, char typeLetter,
                                         std::int64_t dayTime) {
    const std::string path = layout_.dayFile(code, dayTime, typeLetter, interval);
    if (path.empty()) return {};
    return counter_.look(path, recording::UtcCalendar::dayStart(dayTime), interval);
}

ArchiveSlice ArchiveReader::slice(const std::string& code, products::Interval interval, char typeLetter,
                                  std::int64_t first, std::size_t count) {
    const std::int64_t step = products::IagaFormat::step(interval);
    std::vector<std::shared_ptr<const ArchiveDayFile>> days;
    if (count > 0) {
        const std::int64_t last = first + static_cast<std::int64_t>(count - 1) * step;
        for (std::int64_t d = recording::UtcCalendar::dayStart(first); d <= last; d += 86400)
            days.push_back(day(code, interval, typeLetter, d));
    }
    return ArchiveSlice(first, step, count, std::move(days));
}

}  // namespace zuva::archive
