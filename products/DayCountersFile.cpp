#include "products/DayCountersFile.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "recording/UtcCalendar.h"
#include "settings/AtomicFileWriter.h"
#include "settings/BoundedFileReader.h"

namespace zuva::products {

namespace {

constexpr const char* kMagic = "zuva-day-counters 1";
// Room for the listed gaps and more; a larger file is not this program's.
constexpr std::size_t kMaxBytes = 64 * 1024;

bool number(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

bool secondOfDay(std::string_view text, int& out) {
    std::uint64_t v = 0;
    if (!number(text, v) || v >= 86400) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::string DayCountersFile::text(const DayCounters& c) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.date.year, c.date.month, c.date.day);
    std::string t = std::string(kMagic) + "\n";
    t += "date " + std::string(date) + "\n";
    t += "periodStart " + std::to_string(c.periodStart) + "\n";
    if (c.last) t += "last " + std::to_string(*c.last) + "\n";
    t += "secondsRecorded " + std::to_string(c.secondsRecorded) + "\n";
    t += "samplesFilled " + std::to_string(c.samplesFilled) + "\n";
    t += "secondsFilled " + std::to_string(c.secondsFilled) + "\n";
    t += "frameErrors " + std::to_string(c.frameErrors) + "\n";
    t += "portLosses " + std::to_string(c.portLosses) + "\n";
    t += "backlogEvents " + std::to_string(c.backlogEvents) + "\n";
    t += "clockExceeded " + std::string(c.clockExceeded ? "1" : "0") + "\n";
    t += "gapsNotListed " + std::to_string(c.gapsNotListed) + "\n";
    for (const ReportGap& g : c.gaps) t += "gap " + std::to_string(g.start) + " " + std::to_string(g.length) + "\n";
    return t;
}

std::optional<DayCounters> DayCountersFile::parse(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) {
        problem = "it does not begin with \"" + std::string(kMagic) + "\"";
        return std::nullopt;
    }
    DayCounters c;
    bool haveDate = false;
    int n = 1;
    while (std::getline(in, line)) {
        ++n;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        bool ok = true;
        std::uint64_t v = 0;
        if (key == "date") {
            int y = 0, m = 0, d = 0;
            char rest = 0;
            ok = std::sscanf(value.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) == 3 &&
                 recording::UtcCalendar::validDate(y, m, d);
            c.date = acquisition::FrameDate{y, m, d};
            haveDate = ok;
        } else if (key == "periodStart") {
            ok = secondOfDay(value, c.periodStart);
        } else if (key == "last") {
            int s = 0;
            ok = secondOfDay(value, s);
            c.last = s;
        } else if (key == "gap") {
            const auto blank = value.find(' ');
            int start = 0;
            std::uint64_t length = 0;
            ok = blank != std::string::npos && secondOfDay(value.substr(0, blank), start) &&
                 number(value.substr(blank + 1), length) && length >= 1 && start + length <= 86400 &&
                 c.gaps.size() < DayCounters::kMaxGaps;
            if (ok) c.gaps.push_back({start, static_cast<int>(length)});
        } else if (key == "clockExceeded") {
            ok = value == "0" || value == "1";
            c.clockExceeded = value == "1";
        } else {
            std::uint64_t* field = key == "secondsRecorded" ? &c.secondsRecorded
                                   : key == "samplesFilled" ? &c.samplesFilled
                                   : key == "secondsFilled" ? &c.secondsFilled
                                   : key == "frameErrors"   ? &c.frameErrors
                                   : key == "portLosses"    ? &c.portLosses
                                   : key == "backlogEvents" ? &c.backlogEvents
                                   : key == "gapsNotListed" ? &c.gapsNotListed
                                                            : nullptr;
            ok = field != nullptr && number(value, v);
            if (ok) *field = v;
        }
        if (!ok) {
            problem = "line " + std::to_string(n) + " \"" + line.substr(0, 80) + "\" cannot be read";
            return std::nullopt;
        }
    }
    if (!haveDate) {
        problem = "it names no date";
        return std::nullopt;
    }
    if (c.last && (*c.last < c.periodStart ||
                   c.secondsRecorded > static_cast<std::uint64_t>(*c.last - c.periodStart + 1))) {
        problem = "its counts do not fit its period";
        return std::nullopt;
    }
    return c;
}

int DayCountersFile::write(const std::string& path, const DayCounters& counters) {
    return settings::AtomicFileWriter::replace(path, text(counters));
}

std::optional<DayCounters> DayCountersFile::read(const std::string& path, std::string& problem) {
    const auto file = settings::BoundedFileReader::read(path, kMaxBytes);
    switch (file.status) {
        case settings::BoundedFileReader::Status::Missing:
            return std::nullopt;
        case settings::BoundedFileReader::Status::TooLarge:
            problem = "it is larger than " + std::to_string(kMaxBytes) + " bytes";
            return std::nullopt;
        case settings::BoundedFileReader::Status::Failed:
            problem = std::strerror(file.error);
            return std::nullopt;
        case settings::BoundedFileReader::Status::Read:
            break;
    }
    return parse(file.content, problem);
}

}  // namespace zuva::products
