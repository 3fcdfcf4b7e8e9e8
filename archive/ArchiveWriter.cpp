#include "archive/ArchiveWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "recording/UtcCalendar.h"
#include "products/IagaFormat.h"

namespace zuva::archive {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

ArchiveWriter::ArchiveWriter(std::string root) : root_(std::move(root)) {}

const char* ArchiveWriter::dataType(int level) {
    switch (level) {
        case 2: return "provisional";
        case 3: return "quasi-definitive";
        case 4: return "definitive";
        default: return "variation";
    }
}

void ArchiveWriter::describe(const std::string& code, const products::IagaHeader& description) {
    descriptions_[code] = description;
}

DayFile::Result ArchiveWriter::put(const std::string& code, products::Interval interval, int level,
                                   const products::FieldValue& value) {
    return file(code, interval, level, recording::UtcCalendar::dayStart(value.time)).put(value);
}

DayFile& ArchiveWriter::file(const std::string& code, products::Interval interval, int level, std::int64_t dayStart) {
    const std::string dir = root_ + "/" + code;
    const std::string name = products::IagaFormat::fileName(code, dayStart, dataType(level)[0], interval);
    const std::string path = dir + "/" + name;
    lastUse_[path] = ++useCounter_;
    auto it = files_.find(path);
    if (it != files_.end()) return *it->second;
    if (files_.size() >= kOpenFiles) {
        const auto oldest = std::min_element(lastUse_.begin(), lastUse_.end(), [this](const auto& a, const auto& b) {
            return (files_.count(a.first) ? a.second : UINT64_MAX) < (files_.count(b.first) ? b.second : UINT64_MAX);
        });
        files_.erase(oldest->first);
        lastUse_.erase(oldest);
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + dir + ": " + std::strerror(errno));
    products::IagaHeader header = descriptions_[code];
    header.iagaCode = upper(code);
    header.intervalType = products::IagaFormat::intervalTypeText(interval);
    header.dataType = dataType(level);
    auto file = std::make_unique<DayFile>(path, header, interval, dayStart);
    return *files_.emplace(path, std::move(file)).first->second;
}

}  // namespace zuva::archive
