#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/SecondListener.h"
#include "recording/LogSink.h"

namespace zuva::service {

// The offset between the PC's clock and the instrument's: PC time (UTC) when a second
// completes minus the end of that instrument second. A healthy station shows a small,
// steady value (the line's delay).
//
// Only seconds that arrive as they happen are measured: a second counts when the PC
// saw as much time pass since the second before as the instrument's clock did (within
// half a second), and that second before arrived the same way. A backlog read in a
// burst, a second completed only when the data came back after a gap, and the first
// second after a gap, a start or a lost port are not measured and never count as a
// step. A step is a jump of the instrument's time between two seconds that arrived
// about one PC second apart, the one before having arrived as it happened
// ("Warning: instrument clock stepped by +26 s at ..."). Seconds stamped with the PC's
// clock (instrument clock unset) are not measured.
//
// Logs the first measurement; a warning, once, when the offset has stayed beyond the
// limit for kConfirm measured seconds ("Warning: clock offset beyond the limit of
// 1.000 s: ..."), and an information line when it has come back within it as long.
class ClockOffsetWatch final : public acquisition::SecondListener {
public:
    // Measured seconds on the other side of the limit before the state changes.
    static constexpr int kConfirm = 3;

    // utcNow: the PC's time in seconds since 1970-01-01 UTC; limit in seconds.
    ClockOffsetWatch(recording::LogSink& log, std::function<double()> utcNow, double limit = 1.0);

    void secondCompleted(const acquisition::CompletedSecond& second) override;
    // The data stopped (port lost, run stopped): the next second starts afresh.
    void interrupted() { reference_.reset(); }

    // The last offset measured, in seconds (PC minus instrument); none yet: nullopt.
    std::optional<double> offset() const { return last_; }
    double limit() const { return limit_; }
    void setLimit(double limit) { limit_ = limit; }
    // The offset is beyond the limit (as last confirmed).
    bool exceeded() const { return exceeded_; }
    // Called with every measurement (the daily report keeps them).
    void setOnMeasured(std::function<void(double)> onMeasured) { onMeasured_ = std::move(onMeasured); }

    // "+0.123 s" style text of an offset.
    static std::string offsetText(double seconds);
    // Seconds since 1970-01-01 of an instrument date and time (UTC).
    static std::int64_t epochSeconds(const acquisition::FrameDate& date, const acquisition::TimeOfDay& time);

private:
    struct Reference {
        std::int64_t instrument = 0;
        double pc = 0;
        bool live = false;  // measured: it arrived as it happened
    };
    void measured(double offset);

    recording::LogSink& log_;
    std::function<double()> utcNow_;
    double limit_;
    std::function<void(double)> onMeasured_;
    std::optional<double> last_;
    std::optional<Reference> reference_;
    bool exceeded_ = false;
    int otherSide_ = 0;  // measured seconds in a row on the other side of the limit
};

}  // namespace zuva::service
