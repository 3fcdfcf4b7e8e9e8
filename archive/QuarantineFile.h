#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveValue.h"

namespace zuva::archive {

// A station's values dated too far from the collector's clock to belong in day files
// (a station whose clock runs wrong), kept in "quarantine.txt" in its folder so that
// a person can look at them and put them where they belong. One line a value:
//   2126-03-14T00:00:00 pt1s 1 20000.00 -5.50 40000.00
// (the value's time, cadence, level, X, Y, Z in nT; 99999.00 for a missing one).
// The file never grows beyond its limit.
class QuarantineFile {
public:
    static constexpr const char* kFileName = "quarantine.txt";

    static std::string line(const ArchiveValue& value);
    // Appends as many of `values` as fit within `limitBytes`; returns how many.
    // Throws std::runtime_error naming `folder` when the file cannot be written.
    static std::size_t append(int dirFd, const std::string& folder, const std::vector<ArchiveValue>& values,
                              std::uint64_t limitBytes);
    static std::uint64_t size(int dirFd);
};

}  // namespace zuva::archive
