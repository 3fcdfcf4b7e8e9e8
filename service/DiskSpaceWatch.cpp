/*
 * Estimates how many days of recording the output directory's free space still holds, as free
 * bytes divided by record bytes per second times 86400. secondCompleted updates the record size
 * from each second's averaging and calls check() on a schedule. check() logs the first reading,
 * warns once per drop below kWarnBelowDays, and logs unreadable space once per unreadable stretch.
 */
#include "service/DiskSpaceWatch.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "recording/SecondRecordEncoder.h"

namespace zuva::service {

DiskSpaceWatch::DiskSpaceWatch(recording::LogSink& log,
                               std::function<std::optional<std::uint64_t>(const std::string&)> freeBytes,
                               std::function<std::string()> directory, std::size_t recordBytes)
    : log_(log), freeBytes_(std::move(freeBytes)), directory_(std::move(directory)), recordBytes_(recordBytes) {}

std::optional<std::uint64_t> DiskSpaceWatch::statvfsFreeBytes(const std::string& directory) {
    struct statvfs info {};
    // An empty directory means the current one. Free space counts the blocks available to
    // unprivileged users times the fragment size.
    if (::statvfs(directory.empty() ? "." : directory.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::string DiskSpaceWatch::daysText(double days) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", days);
    return text;
}

std::optional<double> DiskSpaceWatch::check() {
    const std::string directory = directory_ ? directory_() : std::string();
    const std::string shown = directory.empty() ? std::string(".") : directory;
    const auto free = freeBytes_ ? freeBytes_(directory) : std::nullopt;
    // A record size of 0 would divide by zero, so it is handled as unreadable.
    if (!free || recordBytes_ == 0) {
        daysLeft_.reset();
        if (!unreadable_) log_.addlogfile("Error: free disk space not readable for " + shown, recording::Severity::Warning);
        unreadable_ = true;
        return std::nullopt;
    }
    unreadable_ = false;
    // For example, 864,000,000 free bytes with 100-byte records gives 864e6 / (100 * 86400) = 100
    // days.
    const double days = static_cast<double>(*free) / (static_cast<double>(recordBytes_) * 86400.0);
    daysLeft_ = days;
    // checked_ is set only after a readable result. Until then, secondCompleted calls check() on
    // every second.
    if (!checked_) {
        log_.addlogfile("Disk space: " + daysText(days) + " days of recording left in " + shown);
    }
    checked_ = true;
    if (days < kWarnBelowDays) {
        if (!warned_) {
            log_.addlogfile("Warning: disk space for only " + daysText(days) + " days of recording left in " + shown, recording::Severity::Warning);
        }
        warned_ = true;
    } else {
        // Clearing warned_ once the space is back at or above the threshold lets a later drop warn
        // again.
        warned_ = false;
    }
    return days;
}

void DiskSpaceWatch::secondCompleted(const acquisition::CompletedSecond& second) {
    if (second.averaging > 0) {
        // Integer division of 256 by averaging, recomputed each second, so a changed averaging
        // takes effect at the next check.
        recordBytes_ = recording::SecondRecordEncoder::recordSize(256u / second.averaging);
    }
    if (!checked_ || ++secondsSinceCheck_ >= kCheckEverySeconds) {
        secondsSinceCheck_ = 0;
        check();
    }
}

}  // namespace zuva::service
