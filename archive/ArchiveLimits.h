#pragma once

#include <cstdint>

namespace zuva::archive {

// The bounds on what stations' messages may make the archive write.
struct ArchiveLimits {
    // Station codes (folders) at most; values of further codes are refused.
    std::uint32_t maxStations = 1000;
    // New day files a station may cause within an hour; values for further days wait,
    // compactly, until their day files may be made.
    std::uint32_t newDaysPerHour = 4;
    // Values dated more than this many days before the collector's clock, or more
    // than one day after it, go into the station's quarantine file.
    std::uint32_t acceptDays = 400;
    // The most a station's quarantine file may hold.
    std::uint64_t quarantineBytes = 16u * 1024u * 1024u;
};

}  // namespace zuva::archive
