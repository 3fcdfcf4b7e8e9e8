/*
 * Measures PC clock minus instrument clock for each completed instrument second, using only
 * seconds that arrived at the pace of the one before. secondCompleted compares each second with a
 * single stored reference (the previous second's instrument time, PC time and whether it was
 * measured), reports instrument clock steps, and hands measured offsets to measured(). measured()
 * keeps the last offset, the confirmed exceeded state and a run counter, so the limit state flips
 * only after kConfirm agreeing measurements in a row.
 */
#include "service/ClockOffsetWatch.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "recording/UtcCalendar.h"

namespace zuva::service {

ClockOffsetWatch::ClockOffsetWatch(recording::LogSink& log, std::function<double()> utcNow, double limit)
    : log_(log), utcNow_(std::move(utcNow)), limit_(limit) {}

std::int64_t ClockOffsetWatch::epochSeconds(const acquisition::FrameDate& date, const acquisition::TimeOfDay& time) {
    // Civil days times 86400 plus the time of day; 1970-01-02 00:00:10 gives 1 * 86400 + 10 =
    // 86410.
    return recording::UtcCalendar::daysFromCivil(date.year, date.month, date.day) * 86400 + time.hour * 3600 +
           time.minute * 60 + time.second;
}

std::string ClockOffsetWatch::offsetText(double seconds) {
    char text[48];
    // Offsets under half a millisecond print as "+0.000 s", so a tiny negative value never shows
    // as "-0.000 s".
    std::snprintf(text, sizeof text, "%+.3f s", std::fabs(seconds) < 0.0005 ? 0.0 : seconds);
    return text;
}

void ClockOffsetWatch::secondCompleted(const acquisition::CompletedSecond& second) {
    if (second.pcClock) {
        // Breaks the chain: the next instrument-stamped second has no reference and is not
        // measured.
        reference_.reset();
        return;
    }
    const double pc = utcNow_();
    const std::int64_t instrument = epochSeconds(second.date, second.time);
    // The instrument second ends at instrument + 1, so a second stamped 10:20:30 that completes at
    // PC 10:20:31.2 gives +0.2.
    const double offset = pc - static_cast<double>(instrument + 1);
    bool live = false;
    if (reference_) {
        const std::int64_t instrumentStep = instrument - reference_->instrument;
        const double pcStep = pc - reference_->pc;
        // A second is live when PC time advanced like the instrument's within 0.5 s. Backlog
        // seconds read in a burst have a pcStep near 0 and fail this test.
        if (instrumentStep >= 1 && std::fabs(pcStep - static_cast<double>(instrumentStep)) < 0.5) {
            live = true;
        } else if (reference_->live && instrumentStep != 1 && pcStep > 0.5 && pcStep < 1.5) {
            char text[160];
            std::snprintf(text, sizeof text, "Warning: instrument clock stepped by %+lld s at %s %s",
                          static_cast<long long>(instrumentStep - 1), acquisition::dateText(second.date).c_str(),
                          acquisition::timeText(second.time).c_str());
            log_.addlogfile(text, recording::Severity::Warning);
            live = true;
        }
    }
    // The reference is replaced on every second, live or not, so an unmeasured second becomes the
    // base for the next comparison.
    reference_ = Reference{instrument, pc, live};
    if (live) measured(offset);
}

void ClockOffsetWatch::measured(double offset) {
    const char* const limitFormat = "%.3f s";
    char limitText[48];
    std::snprintf(limitText, sizeof limitText, limitFormat, limit_);
    if (!last_) log_.addlogfile("Clock offset: PC minus instrument " + offsetText(offset));
    last_ = offset;
    const bool beyond = std::fabs(offset) > limit_;
    // Counts consecutive measurements on the other side of the confirmed state, and any
    // measurement on the same side resets the count. With kConfirm 3, three beyond-limit offsets
    // in a row set exceeded_.
    otherSide_ = beyond != exceeded_ ? otherSide_ + 1 : 0;
    if (otherSide_ >= kConfirm) {
        exceeded_ = beyond;
        otherSide_ = 0;
        if (exceeded_) {
            log_.addlogfile("Warning: clock offset beyond the limit of " + std::string(limitText) +
                                ": PC minus instrument " + offsetText(offset),
                            recording::Severity::Warning);
        } else {
            log_.addlogfile("Clock offset within the limit of " + std::string(limitText) +
                            " again: PC minus instrument " + offsetText(offset));
        }
    }
    // The callback runs after the logging, with every measured offset.
    if (onMeasured_) onMeasured_(offset);
}

}  // namespace zuva::service
