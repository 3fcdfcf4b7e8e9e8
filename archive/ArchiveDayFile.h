#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "products/FieldValue.h"
#include "products/IagaHeader.h"

namespace zuva::archive {

// One IAGA-2002 day file of the archive as read at one moment: its header and its
// records, which are 70 characters and a newline each, one per second (or minute)
// from the day's start. Records are taken from the first one on for as long as each
// has its frame and the time of its place; whatever follows a record that does not
// (an append cut short, a file edited by hand) counts as not there.
class ArchiveDayFile {
public:
    static constexpr std::size_t kRecord = 71;  // 70 characters and "\n"

    // Reads the file at `path`. nullopt when it does not exist; throws
    // std::runtime_error with the path and the reason when it cannot be read or has
    // no IAGA-2002 header.
    static std::shared_ptr<const ArchiveDayFile> load(const std::string& path, std::int64_t dayStart,
                                                      products::Interval interval);
    // The same from text already read (the tests and the cache use it).
    static std::shared_ptr<const ArchiveDayFile> fromText(std::string text, std::int64_t dayStart,
                                                          products::Interval interval, const std::string& name);

    const products::IagaHeader& header() const { return header_; }
    const std::string& headerText() const { return headerText_; }
    std::int64_t dayStart() const { return dayStart_; }
    std::int64_t step() const { return step_; }
    // Records that are there and well formed, counted from the day's start.
    std::size_t records() const { return records_; }
    // Records among them with at least one of the three values.
    std::size_t present() const { return present_; }
    // Runs of records without any value among them.
    std::size_t gaps() const { return gaps_; }
    std::size_t bytes() const { return text_.size(); }

    // Record `index` of the day, "\n" included; empty when it is not there.
    std::string_view record(std::size_t index) const;
    // Records [from, to) as one block; they must all be there.
    std::string_view block(std::size_t from, std::size_t to) const;
    // The value of column `column` (0..3) of a record: nullopt for 99999.00 (missing),
    // 88888.00 (not recorded) or a field that is no number.
    static std::optional<double> value(std::string_view record, std::size_t column);
    // Whether a record holds none of the three values (X, Y and Z all 99999.00).
    static bool isMissing(std::string_view record);
    // Whether `record` is a whole record of the day whose records start with `date`
    // ("YYYY-MM-DD") standing at place `index`, `step` seconds apart.
    static bool wellFormed(std::string_view record, std::string_view date, std::size_t index, std::int64_t step);
    // The "YYYY-MM-DD" every record of the day starting at `dayStart` begins with.
    static std::string date(std::int64_t dayStart);

private:
    ArchiveDayFile() = default;

    products::IagaHeader header_;
    std::string text_;
    std::string headerText_;
    std::size_t recordsStart_ = 0;
    std::size_t records_ = 0;
    std::size_t present_ = 0;
    std::size_t gaps_ = 0;
    std::int64_t dayStart_ = 0;
    std::int64_t step_ = 1;
};

}  // namespace zuva::archive
