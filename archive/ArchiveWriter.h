#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "archive/DayFile.h"
#include "products/FieldValue.h"
#include "products/IagaHeader.h"

namespace zuva::archive {

// Writes values into the archive: each station's IAGA-2002 day files under
// `<root>/<code>/`, one-second and one-minute, one file per publication level,
// late values filled in and repeated ones ignored. Keeps the most recently used
// day files open.
class ArchiveWriter {
public:
    explicit ArchiveWriter(std::string root);

    // The station's description for the headers of day files made from now on
    // (source, name, position, orientation; code, interval and type are filled in).
    void describe(const std::string& code, const products::IagaHeader& description);

    // Throws std::runtime_error when a file cannot be made, read or written.
    DayFile::Result put(const std::string& code, products::Interval interval, int level,
                        const products::FieldValue& value);

    // The IAGA-2002 data type of publication levels 1..4.
    static const char* dataType(int level);

    // Open day files at most; the least recently used is closed beyond it.
    static constexpr std::size_t kOpenFiles = 256;

private:
    DayFile& file(const std::string& code, products::Interval interval, int level, std::int64_t dayStart);

    std::string root_;
    std::map<std::string, std::unique_ptr<DayFile>> files_;
    std::map<std::string, std::uint64_t> lastUse_;
    std::uint64_t useCounter_ = 0;
    std::map<std::string, products::IagaHeader> descriptions_;  // by station code, the newest seen
};

}  // namespace zuva::archive
