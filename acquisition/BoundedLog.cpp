/*
 * Limits repeated log lines and keeps per-minute reception counts. Every line and reception report
 * first turns the minute, which writes the summaries of the minute before and clears the per-kind
 * counts, then passes the line on or counts it. flush() writes the summaries without turning the
 * minute, so written_ still limits the current minute.
 */
#include "acquisition/BoundedLog.h"

namespace zuva::acquisition {

std::int64_t BoundedLog::minuteOf(const recording::LocalDateTime& t) {
    // These are not exact minutes, because every month is given 31 days and that leaves gaps. This
    // is harmless because turnTo only compares the values for equality.
    return ((((static_cast<std::int64_t>(t.year) * 12 + t.month) * 31 + t.day) * 24 + t.hour) * 60) + t.minute;
}

void BoundedLog::turnTo(std::int64_t minute) {
    // A clock set back also starts a new minute, because only equality is tested.
    if (minute_ && *minute_ == minute) return;
    minute_ = minute;
    writeSummaries();
    written_.fill(0);
}

void BoundedLog::writeSummaries() {
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        const std::uint64_t left = leftOut_[k];
        leftOut_[k] = 0;
        if (left > 0) {
            log_.addlogfile(std::string(kKinds[k].name) + ": " + std::to_string(left) + " more in the last minute");
        }
    }
    if (passedOver_ > 0) {
        log_.addlogfile("Reception: " + std::to_string(passedOver_) + " bytes passed over, " +
                        std::to_string(framesTaken_) + " frames taken in the last minute");
    } else {
        straysSaid_ = false;  // a minute without stray bytes
    }
    passedOver_ = 0;
    framesTaken_ = 0;
}

void BoundedLog::flush() {
    writeSummaries();
    // The end of a run ends an episode of stray bytes: the next run says its own.
    straysSaid_ = false;
}

void BoundedLog::reception(std::uint64_t bytesPassedOver, std::uint64_t framesTaken) {
    if (bytesPassedOver == 0 && framesTaken == 0) return;
    // The minute is turned before adding, so these counts belong to the current minute and not to
    // one that has already ended.
    turnTo(minuteOf(clock_.now()));
    passedOver_ += bytesPassedOver;
    framesTaken_ += framesTaken;
    if (bytesPassedOver > 0 && !straysSaid_) {
        straysSaid_ = true;
        log_.addlogfile("Reception: stray bytes between frames; " + std::to_string(bytesPassedOver) +
                        " bytes passed over");
    }
}

void BoundedLog::poll() { turnTo(minuteOf(clock_.now())); }

void BoundedLog::addlogfile(const std::string& message) {
    std::size_t kind = kKinds.size();
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        if (message.compare(0, kKinds[k].prefix.size(), kKinds[k].prefix) == 0) {
            kind = k;
            break;
        }
    }
    // A line in a later minute first closes the counts of the minute before.
    turnTo(minuteOf(clock_.now()));
    if (kind == kKinds.size()) {
        log_.addlogfile(message);
        return;
    }
    // The first kPerMinute lines of a kind in each minute pass. For example, the eleventh checksum
    // error within one minute is only counted and shows up in that minute's summary.
    if (written_[kind] < kPerMinute) {
        ++written_[kind];
        log_.addlogfile(message);
        return;
    }
    ++leftOut_[kind];
    ++suppressedTotal_;
}

}  // namespace zuva::acquisition
