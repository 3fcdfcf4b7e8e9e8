#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveDayFile.h"
#include "products/IagaHeader.h"

namespace zuva::archive {

// The records of one station, interval and data type over a time range, as the
// archive holds them at the moment it was read: record i stands for the time
// first + i * step; the day files it spans stay alive as long as the slice.
class ArchiveSlice {
public:
    ArchiveSlice(std::int64_t first, std::int64_t step, std::size_t count,
                 std::vector<std::shared_ptr<const ArchiveDayFile>> days);

    std::int64_t first() const { return first_; }
    std::int64_t step() const { return step_; }
    std::size_t size() const { return count_; }
    std::int64_t time(std::size_t i) const { return first_ + static_cast<std::int64_t>(i) * step_; }
    // The header of the first day file of the range that exists; nullopt when none does.
    const products::IagaHeader* header() const;
    // The first day file of the range that exists; null when none does.
    std::shared_ptr<const ArchiveDayFile> firstFile() const;

    // Record i as the archive holds it, "\n" included; empty when there is none (yet).
    std::string_view record(std::size_t i) const;
    // Appends records [0, size) as the archive holds them; a time without a record
    // gets the record of a missing value ("99999.00" for X, Y and Z).
    void appendRecords(std::string& out) const;
    // The same records as consecutive blocks, in order: a block of a day file is a view
    // into `file`'s text (valid while `file` lives, so it can be sent without a copy) of
    // its records from `from` on; a block made for times without a record has a null
    // `file` and is valid only during the call.
    using Blocks = std::function<void(std::string_view block, const std::shared_ptr<const ArchiveDayFile>& file,
                                      std::size_t from)>;
    void forEachBlock(const Blocks& take) const;

private:
    std::int64_t first_;
    std::int64_t step_;
    std::size_t count_;
    std::int64_t firstDay_;
    std::vector<std::shared_ptr<const ArchiveDayFile>> days_;  // one per UTC day, null where none
};

}  // namespace zuva::archive
