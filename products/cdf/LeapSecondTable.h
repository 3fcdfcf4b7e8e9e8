#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuva::products::cdf {

// The leap seconds of UTC: from each date on, TAI - UTC in whole seconds (10 s from
// 1972 on). Read from the IERS list that Debian's tzdata keeps current
// (/usr/share/zoneinfo/leap-seconds.list) or taken from the copy built in, whichever
// knows more. A list past its expiry date is still used as it stands: leap seconds are
// announced half a year ahead and none has come since 2017-01-01.
class LeapSecondTable {
public:
    struct Step {
        std::int64_t utc;  // POSIX seconds of the first UTC second with this offset
        int taiMinusUtc;
    };

    static constexpr const char* kSystemList = "/usr/share/zoneinfo/leap-seconds.list";

    // The copy built in (IERS Bulletin C 71, expiring 2026-06-28).
    static LeapSecondTable builtIn();
    // A list in the IERS/NTP format: "NTP-seconds TAI-UTC" lines, "#@ expiry"; nullopt
    // for text that holds no usable steps (they must rise by one second each time).
    static std::optional<LeapSecondTable> parse(std::string_view text);
    // The list at `path` when it is readable and knows more steps (or as many with a
    // later expiry) than the copy built in, else the copy. One line goes to `warning`
    // when the table taken has expired before `now` (POSIX seconds).
    static LeapSecondTable load(const std::string& path, std::int64_t now, std::string& warning);
    // The system's list, loaded once per process; its warning is given once.
    static const LeapSecondTable& system(std::int64_t now, std::string& warning);

    // TAI - UTC at the POSIX second `utc` (10 before 1972).
    int taiMinusUtc(std::int64_t utc) const;
    const std::vector<Step>& steps() const { return steps_; }
    std::int64_t expires() const { return expires_; }  // POSIX seconds; 0: not stated
    const std::string& source() const { return source_; }
    // The date (YYYYMMDD) of the newest step.
    std::int32_t lastStepDay() const;

private:
    std::vector<Step> steps_;
    std::int64_t expires_ = 0;
    std::string source_;
};

}  // namespace zuva::products::cdf
