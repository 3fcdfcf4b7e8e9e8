#include "archive/ArchiveDayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "recording/FileBytes.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

namespace {

constexpr std::string_view kMissingField = "  99999.00";

int twoDigits(std::string_view s, std::size_t at) {
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::shared_ptr<const ArchiveDayFile> ArchiveDayFile::load(const std::string& path, std::int64_t dayStart,
                                                           products::Interval interval) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("not a regular file: " + path);
    }
    std::string text;
    const bool ok = recording::FileBytes::readAt(fd, 0, static_cast<std::size_t>(st.st_size), text);
    const int error = errno;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    return fromText(std::move(text), dayStart, interval, path);
}

std::shared_ptr<const ArchiveDayFile> ArchiveDayFile::fromText(std::string text, std::int64_t dayStart,
                                                               products::Interval interval, const std::string& name) {
    std::shared_ptr<ArchiveDayFile> file(new ArchiveDayFile);
    file->dayStart_ = dayStart;
    file->step_ = products::IagaFormat::step(interval);
    // The header ends with the column header line.
    std::size_t column = text.rfind("DATE ", 0) == 0 ? 0 : text.find("\nDATE ");
    if (column != 0 && column != std::string::npos) ++column;
    const std::size_t end = column == std::string::npos ? std::string::npos : text.find('\n', column);
    if (end == std::string::npos) throw std::runtime_error("no IAGA-2002 column header in " + name);
    file->recordsStart_ = end + 1;
    file->headerText_ = text.substr(0, file->recordsStart_);
    try {
        file->header_ = products::IagaFileReader::parse(file->headerText_).header;
    } catch (const std::exception& e) {
        throw std::runtime_error("unreadable IAGA-2002 header in " + name + ": " + e.what());
    }
    file->text_ = std::move(text);

    // The date every record of the day carries, and each record's time of day.
    const std::string day = date(dayStart);
    const std::string_view all(file->text_);
    const std::size_t available = (all.size() - file->recordsStart_) / kRecord;
    const std::size_t perDay = static_cast<std::size_t>(86400 / file->step_);
    bool inGap = false;
    std::size_t n = 0;
    for (; n < available && n < perDay; ++n) {
        const std::string_view r = all.substr(file->recordsStart_ + n * kRecord, kRecord);
        if (!wellFormed(r, day, n, file->step_)) break;
        const bool none = isMissing(r);
        if (none) {
            if (!inGap) ++file->gaps_;
        } else {
            ++file->present_;
        }
        inGap = none;
    }
    file->records_ = n;
    return file;
}

bool ArchiveDayFile::isMissing(std::string_view r) {
    return r.size() >= 60 && r.compare(30, 10, kMissingField) == 0 && r.compare(40, 10, kMissingField) == 0 &&
           r.compare(50, 10, kMissingField) == 0;
}

std::string_view ArchiveDayFile::record(std::size_t index) const {
    if (index >= records_) return {};
    return std::string_view(text_).substr(recordsStart_ + index * kRecord, kRecord);
}

std::string_view ArchiveDayFile::block(std::size_t from, std::size_t to) const {
    if (from >= to || to > records_) return {};
    return std::string_view(text_).substr(recordsStart_ + from * kRecord, (to - from) * kRecord);
}

std::string ArchiveDayFile::date(std::int64_t dayStart) {
    return products::IagaFormat::dataRecord({dayStart, 0, 0, 0}).substr(0, 10);
}

bool ArchiveDayFile::wellFormed(std::string_view r, std::string_view date, std::size_t index, std::int64_t step) {
    if (r.size() != kRecord || r[70] != '\n' || r.compare(0, 10, date) != 0 || r[10] != ' ' || r[13] != ':' ||
        r[16] != ':')
        return false;
    const int h = twoDigits(r, 11), m = twoDigits(r, 14), s = twoDigits(r, 17);
    return h >= 0 && m >= 0 && s >= 0 &&
           static_cast<std::int64_t>(h * 3600 + m * 60 + s) == static_cast<std::int64_t>(index) * step;
}

std::optional<double> ArchiveDayFile::value(std::string_view record, std::size_t column) {
    if (column > 3 || record.size() < 70) return std::nullopt;
    std::string_view field = record.substr(30 + column * 10, 10);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    if (r.ec != std::errc{} || r.ptr != field.data() + field.size()) return std::nullopt;
    if (v >= products::IagaFormat::kNotRecorded) return std::nullopt;
    return v;
}

}  // namespace zuva::archive
