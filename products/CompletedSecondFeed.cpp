/*
 * Turns each completed second into a UTC epoch time and nT sample arrays and adds it to the filter
 * chain. Seconds timed by the PC clock, and seconds not later than the last one taken, are skipped
 * with one log line per episode. The priming callback runs once, just before the first accepted
 * second.
 */
#include "products/CompletedSecondFeed.h"

#include <span>

#include "recording/UtcCalendar.h"

namespace zuva::products {

void CompletedSecondFeed::secondCompleted(const acquisition::CompletedSecond& second) {
    if (second.pcClock) {
        if (!pcClockLogged_)
            log_.addlogfile("IAGA-2002: the instrument clock is not set; seconds timed by the PC clock are left out "
                            "of the IAGA-2002 values", recording::Severity::Warning);
        pcClockLogged_ = true;
        return;
    }
    // Resetting the flag lets a later PC-clock episode log its own line.
    pcClockLogged_ = false;
    // For example, averaging 4 gives 256/4 = 64 samples per second. An averaging of 0 keeps the
    // previous rate.
    if (second.averaging > 0) recordedRate_ = 256 / second.averaging;
    const recording::SecondRecord& r = *second.record;
    const std::int64_t time = recording::UtcCalendar::toEpoch({second.date.year, second.date.month, second.date.day,
                                                    second.time.hour, second.time.minute, second.time.second});
    if (prime_) {
        // The callback is moved out and cleared before the call, so it runs only once. It is given
        // the first accepted second, before that second reaches the chain.
        const auto prime = std::move(prime_);
        prime_ = nullptr;
        prime(time);
    }
    const std::size_t n = r.tripleCount;
    for (std::size_t k = 0; k < n; ++k) {
        x_[k] = second.nanotesla(r.bx[k]);
        y_[k] = second.nanotesla(r.by[k]);
        z_[k] = second.nanotesla(r.bz[k]);
    }
    const std::span<const double> xs(x_.data(), n), ys(y_.data(), n), zs(z_.data(), n);
    // A false result means the time was not later than the last one. A success ends the episode so
    // that the next regression logs again.
    if (chain_.addSecond(time, static_cast<int>(n), xs, ys, zs)) {
        outOfOrderLogged_ = false;
        return;
    }
    if (!outOfOrderLogged_)
        log_.addlogfile("IAGA-2002: second " + acquisition::dateText(second.date) + " " +
                        acquisition::timeText(second.time) +
                        " is not later than the last second taken (the instrument clock went back); such seconds "
                        "are left out of the IAGA-2002 values");
    outOfOrderLogged_ = true;
}

}  // namespace zuva::products
