#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveValue.h"

namespace zuva::archive {

// A station's values whose day files may not be made yet, in the file "waiting.dat"
// of its folder: 24 bytes a value (UTC seconds as a little-endian 64-bit integer,
// the cadence (0 second, 1 minute), the level, two zero bytes, and X, Y, Z in
// hundredths of nT as 32-bit integers, INT32_MIN for a missing one). The archive's
// files carry two decimals, so nothing is lost by the hundredths; a value too large
// for the files' F9.2 is kept as missing, as the files would show it.
class WaitingValues {
public:
    static constexpr const char* kFileName = "waiting.dat";
    static constexpr std::size_t kRecordBytes = 24;

    static std::string encode(const ArchiveValue& value);
    static ArchiveValue decode(const char* record);

    // Appends the values to the file in the folder `dirFd`; throws std::runtime_error
    // naming `folder` when the file cannot be written.
    static void append(int dirFd, const std::string& folder, const std::vector<ArchiveValue>& values);
    // Values in the file (a record cut short by a crash is not counted).
    static std::uint64_t count(int dirFd);
    // Hands every value to `take` in the order they came; those it does not take
    // (returns false) stay in the file, which is removed when none stays. Returns the
    // number that stayed. Throws std::runtime_error on a failing read or write, the
    // file then unchanged.
    static std::uint64_t drain(int dirFd, const std::string& folder, const std::function<bool(const ArchiveValue&)>& take);
};

}  // namespace zuva::archive
