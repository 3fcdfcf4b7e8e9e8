#include "archive/ArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "archive/QuarantineFile.h"
#include "archive/WaitingValues.h"
#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

namespace {

constexpr std::int64_t kDay = 86400;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string amount(std::uint64_t bytes) {
    if (bytes < 10000) return std::to_string(bytes) + " bytes";
    char text[32];
    if (bytes < 10000000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

}  // namespace

ArchiveWriter::ArchiveWriter(const std::string& root, ArchiveLimits limits, Log log)
    : root_(root), limits_(limits), log_(std::move(log)) {
    for (const auto& code : root_.stations()) stations_[code];
}

const char* ArchiveWriter::dataType(int level) {
    switch (level) {
        case 2: return "provisional";
        case 3: return "quasi-definitive";
        case 4: return "definitive";
        default: return "variation";
    }
}

bool ArchiveWriter::inIagaYears(std::int64_t time) {
    static const std::int64_t first = recording::UtcCalendar::daysFromCivil(0, 1, 1) * kDay;
    static const std::int64_t end = recording::UtcCalendar::daysFromCivil(10000, 1, 1) * kDay;
    return time >= first && time < end;
}

void ArchiveWriter::describe(const std::string& code, products::Interval interval,
                             const products::IagaHeader& description) {
    if (ArchiveRoot::isCode(code) && station(code) != nullptr) descriptions_[{code, interval}] = description;
}

ArchiveWriter::Station* ArchiveWriter::station(const std::string& code) {
    auto it = stations_.find(code);
    if (it == stations_.end()) {
        if (stations_.size() >= limits_.maxStations) return nullptr;
        it = stations_.emplace(code, Station{}).first;
    }
    return &it->second;
}

bool ArchiveWriter::mayMakeDay(Station& s, std::int64_t now) const {
    while (!s.madeDays.empty() && s.madeDays.front() <= now - 3600) s.madeDays.pop_front();
    return s.madeDays.size() < limits_.newDaysPerHour;
}

DayFile* ArchiveWriter::file(const std::string& code, int dirFd, const ArchiveValue& v, Station& s, std::int64_t now) {
    const std::int64_t dayStart = recording::UtcCalendar::dayStart(v.value.time);
    const std::string name = products::IagaFormat::fileName(code, dayStart, dataType(v.level)[0], v.interval);
    const std::string path = root_.path() + "/" + code + "/" + name;
    auto it = files_.find(path);
    if (it != files_.end()) {
        // Checked once a batch: a file deleted or cut short meanwhile is opened again
        // (made anew, or its records counted again), so no value goes into a deleted
        // file or lands after a gap.
        const bool checked = lastUse_[path] > putStart_;
        lastUse_[path] = ++useCounter_;
        if (checked || it->second->intact()) return it->second.get();
        files_.erase(it);
        lastUse_.erase(path);
    }
    struct stat st {};
    const bool exists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && !(requested_ && requested_(code, v.interval, v.value.time))) {
        if (!mayMakeDay(s, now)) return nullptr;
        s.madeDays.push_back(now);
    }
    if (files_.size() >= kOpenFiles) {
        const auto oldest = std::min_element(lastUse_.begin(), lastUse_.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        files_.erase(oldest->first);
        lastUse_.erase(oldest);
    }
    products::IagaHeader header = descriptions_[{code, v.interval}];
    header.iagaCode = upper(code);
    header.intervalType = products::IagaFormat::intervalTypeText(v.interval);
    header.dataType = dataType(v.level);
    auto file = std::make_unique<DayFile>(dirFd, name, path, header, v.interval, dayStart);
    lastUse_[path] = ++useCounter_;
    return files_.emplace(path, std::move(file)).first->second.get();
}

void ArchiveWriter::write(const std::string& code, DayFile& file, const ArchiveValue& v, Outcome& outcome) {
    if (file.put(v.value) == DayFile::Result::Written) {
        ++outcome.written;
        if (written_) written_(code, v.interval, v.value.time);
    } else {
        ++outcome.repeats;
    }
}

ArchiveWriter::Outcome ArchiveWriter::put(const std::string& code, const std::vector<ArchiveValue>& values,
                                          std::int64_t now) {
    Outcome outcome;
    if (!ArchiveRoot::isCode(code)) {
        outcome.refused = "\"" + code + "\" is no station code";
        return outcome;
    }
    for (const auto& v : values) {
        if (!inIagaYears(v.value.time)) {
            outcome.refused = "values dated outside the years 0000 to 9999, which IAGA-2002 files cannot hold";
            return outcome;
        }
        if (v.level < 1 || v.level > 4) {
            outcome.refused = "publication level " + std::to_string(v.level) + " is not 1 to 4";
            return outcome;
        }
    }
    Station* s = station(code);
    if (s == nullptr) {
        outcome.refused = "the archive holds " + std::to_string(stations_.size()) +
                          " stations already, the most MaxStations allows";
        return outcome;
    }
    if (values.empty()) return outcome;
    putStart_ = useCounter_;
    const Descriptor dir = root_.station(code, true);
    if (!dir.valid()) {
        throw std::runtime_error("cannot open the station folder " + root_.path() + "/" + code + ": " +
                                 (errno == ELOOP ? "it is a symbolic link, which the archive does not follow"
                                                 : std::strerror(errno)));
    }
    if (!s->loaded) {
        s->loaded = true;
        s->waiting = WaitingValues::count(dir.get());
        s->quarantineBytes = QuarantineFile::size(dir.get());
    }
    const std::int64_t today = recording::UtcCalendar::dayStart(now);
    const std::int64_t earliest = today - static_cast<std::int64_t>(limits_.acceptDays) * kDay;
    const std::int64_t latest = today + kDay;
    std::vector<ArchiveValue> quarantine, waiting;
    for (const auto& v : values) {
        const std::int64_t day = recording::UtcCalendar::dayStart(v.value.time);
        if (day < earliest || day > latest) {
            quarantine.push_back(v);
        } else if (DayFile* f = file(code, dir.get(), v, *s, now)) {
            write(code, *f, v, outcome);
        } else {
            waiting.push_back(v);
        }
    }
    if (!quarantine.empty()) {
        outcome.quarantined = QuarantineFile::append(dir.get(), root_.path() + "/" + code, quarantine,
                                                     limits_.quarantineBytes);
        outcome.lost = quarantine.size() - outcome.quarantined;
        s->quarantineBytes = QuarantineFile::size(dir.get());
        s->quarantinedSinceReport += outcome.quarantined;
        s->lostSinceReport += outcome.lost;
    }
    if (!waiting.empty()) {
        WaitingValues::append(dir.get(), root_.path() + "/" + code, waiting);
        outcome.waiting = waiting.size();
        s->waiting += waiting.size();
    }
    return outcome;
}

void ArchiveWriter::drain(const std::string& code, Station& s, std::int64_t now) {
    const Descriptor dir = root_.station(code, false);
    if (!dir.valid()) return;
    putStart_ = useCounter_;
    Outcome ignored;
    s.waiting = WaitingValues::drain(dir.get(), root_.path() + "/" + code, [&](const ArchiveValue& v) {
        DayFile* f = file(code, dir.get(), v, s, now);
        if (f == nullptr) return false;
        write(code, *f, v, ignored);
        return true;
    });
}

void ArchiveWriter::tick(std::int64_t now) {
    if (now >= nextDrain_) {
        nextDrain_ = now + 60;
        for (auto& [code, s] : stations_) {
            if (s.waiting == 0 || !mayMakeDay(s, now)) continue;
            try {
                drain(code, s, now);
            } catch (const std::exception& e) {
                // The values stay in the file; the next minute tries again.
                log_(std::string("Waiting values of station ") + code + " not written yet: " + e.what());
            }
        }
    }
    if (now >= nextReport_) {
        nextReport_ = now + 3600;
        report(now);
    }
}

void ArchiveWriter::report(std::int64_t now) {
    const std::int64_t today = recording::UtcCalendar::dayStart(now);
    const std::string window =
        recording::UtcCalendar::dateText(today - static_cast<std::int64_t>(limits_.acceptDays) * kDay) + " to " +
        recording::UtcCalendar::dateText(today + kDay);
    for (auto& [code, s] : stations_) {
        if (s.quarantinedSinceReport > 0 || s.lostSinceReport > 0) {
            std::string line = "Station " + code + ": " + std::to_string(s.quarantinedSinceReport) +
                               " values dated outside " + window + " kept in " + root_.path() + "/" + code + "/" +
                               QuarantineFile::kFileName + " (" + amount(s.quarantineBytes) + " of " +
                               amount(limits_.quarantineBytes) + ")";
            if (s.lostSinceReport > 0)
                line += "; " + std::to_string(s.lostSinceReport) + " more refused because it is full";
            log_(line);
            s.quarantinedSinceReport = 0;
            s.lostSinceReport = 0;
        }
        if (s.waiting > 0) {
            log_("Station " + code + ": " + std::to_string(s.waiting) + " values wait in " + root_.path() + "/" +
                 code + "/" + WaitingValues::kFileName + " for their day files (at most " +
                 std::to_string(limits_.newDaysPerHour) + " new day files an hour)");
        }
    }
}

}  // namespace zuva::archive
