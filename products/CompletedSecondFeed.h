#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "acquisition/SecondListener.h"
#include "products/FilterChain.h"
#include "recording/LogSink.h"

namespace zuva::products {

// Feeds the live stream of completed seconds into the data products' filter chain:
// the instrument's date and time as UTC, the stored values in nT. Seconds on the PC
// clock (an unset instrument clock) have no trustworthy UTC time and are left out,
// with one log line until seconds on the instrument's clock come again; so are
// seconds whose time is not later than the last one taken, with one log line per
// episode.
//
// Before the first second it takes, `prime` (when set) may feed the chain the seconds
// that came before it (FilterPriming).
class CompletedSecondFeed final : public acquisition::SecondListener {
public:
    CompletedSecondFeed(FilterChain& chain, recording::LogSink& log) : chain_(chain), log_(log) {}

    void setPriming(std::function<void(std::int64_t firstSecond)> prime) { prime_ = std::move(prime); }

    void secondCompleted(const acquisition::CompletedSecond& second) override;
    // Samples per second of the last second taken (256 / its averaging); 0 before any.
    int recordedRate() const { return recordedRate_; }

private:
    FilterChain& chain_;
    recording::LogSink& log_;
    bool pcClockLogged_ = false;
    bool outOfOrderLogged_ = false;
    int recordedRate_ = 0;
    std::function<void(std::int64_t)> prime_;
    std::array<double, 256> x_{}, y_{}, z_{};
};

}  // namespace zuva::products
