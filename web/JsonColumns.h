#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveDayFile.h"

namespace zuva::web {

// The values of one day file as JSON text, column by column: every record's value (or
// null) followed by a comma, so that the values of any run of records are one piece of
// text, made once per version of the file and sent without a copy.
class JsonColumns {
public:
    explicit JsonColumns(const archive::ArchiveDayFile& file);

    // Records [from, to) of column `column` (0..3), each value followed by ",".
    std::string_view values(std::size_t column, std::size_t from, std::size_t to) const;
    std::size_t bytes() const;

    // The field as a JSON number, as the archive wrote it; empty for null: a missing
    // (99999.00) or not recorded (88888.00) value, or a field that is no JSON number.
    static std::string_view number(std::string_view field);
    // Appends the value of column `column` of `record` (or null) and a comma.
    static void appendValue(std::string& out, std::string_view record, std::size_t column);

private:
    std::array<std::string, 4> text_;
    std::array<std::vector<std::uint32_t>, 4> at_;  // where each record's value starts; one more at the end
};

// The columns of the day files asked for lately, each kept as long as its file is in the
// archive's cache and among the `maxFiles` used last.
class JsonColumnCache {
public:
    explicit JsonColumnCache(std::size_t maxFiles = 16) : maxFiles_(maxFiles) {}

    std::shared_ptr<const JsonColumns> get(const std::shared_ptr<const archive::ArchiveDayFile>& file);

private:
    struct Entry {
        const archive::ArchiveDayFile* key;
        std::weak_ptr<const archive::ArchiveDayFile> file;
        std::shared_ptr<const JsonColumns> columns;
    };
    const std::size_t maxFiles_;
    std::mutex mutex_;
    std::list<Entry> entries_;  // most recent first
};

}  // namespace zuva::web
