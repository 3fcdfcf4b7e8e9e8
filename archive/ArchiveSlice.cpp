#include "archive/ArchiveSlice.h"

#include <cmath>

#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

ArchiveSlice::ArchiveSlice(std::int64_t first, std::int64_t step, std::size_t count,
                           std::vector<std::shared_ptr<const ArchiveDayFile>> days)
    : first_(first), step_(step), count_(count), firstDay_(recording::UtcCalendar::dayStart(first)),
      days_(std::move(days)) {}

std::shared_ptr<const ArchiveDayFile> ArchiveSlice::firstFile() const {
    for (const auto& d : days_)
        if (d) return d;
    return nullptr;
}

const products::IagaHeader* ArchiveSlice::header() const {
    for (const auto& d : days_)
        if (d) return &d->header();
    return nullptr;
}

std::string_view ArchiveSlice::record(std::size_t i) const {
    if (i >= count_) return {};
    const std::int64_t t = time(i);
    const auto day = static_cast<std::size_t>((t - firstDay_) / 86400);
    if (day >= days_.size() || !days_[day]) return {};
    const auto& file = *days_[day];
    return file.record(static_cast<std::size_t>((t - file.dayStart()) / step_));
}

void ArchiveSlice::appendRecords(std::string& out) const {
    out.reserve(out.size() + count_ * ArchiveDayFile::kRecord);
    forEachBlock(
        [&out](std::string_view block, const std::shared_ptr<const ArchiveDayFile>&, std::size_t) { out.append(block); });
}

void ArchiveSlice::forEachBlock(const Blocks& take) const {
    static const std::shared_ptr<const ArchiveDayFile> none;
    const double nan = std::nan("");
    std::string made;
    std::size_t i = 0;
    while (i < count_) {
        const std::int64_t t = time(i);
        const auto day = static_cast<std::size_t>((t - firstDay_) / 86400);
        const std::shared_ptr<const ArchiveDayFile>& file = day < days_.size() ? days_[day] : none;
        // The records of this day within the range, one block where the file has them.
        const std::int64_t dayEnd = firstDay_ + static_cast<std::int64_t>(day + 1) * 86400;
        const std::size_t inDay = std::min<std::size_t>(count_ - i, static_cast<std::size_t>((dayEnd - t) / step_));
        std::size_t have = 0;
        if (file) {
            const auto from = static_cast<std::size_t>((t - file->dayStart()) / step_);
            if (from < file->records()) {
                have = std::min(inDay, file->records() - from);
                take(file->block(from, from + have), file, from);
            }
        }
        if (have < inDay) {
            made.clear();
            made.reserve((inDay - have) * ArchiveDayFile::kRecord);
            for (std::size_t k = have; k < inDay; ++k)
                made += products::IagaFormat::dataRecord({time(i + k), nan, nan, nan});
            take(made, none, 0);
        }
        i += inDay;
    }
}

}  // namespace zuva::archive
