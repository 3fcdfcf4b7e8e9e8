#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "products/FilterChain.h"
#include "recording/LogSink.h"

namespace zuva::products {

// Begins the recorder's filters where its last run left them: at the first live
// second, the seconds the data files already hold before it (the last minutes of the
// newest files) go through the chain first, so that the values the last run could not
// finish yet (those within the kernels' reach of its last second) are made from the
// same seconds as a later conversion of the files makes them. The values the last run
// handed out already are not handed out again: a value is out once the seconds 11 s
// (one-second) or 56 s (one-minute) after it were taken.
class FilterPriming {
public:
    struct Result {
        std::int64_t from = 0;          // the first and last second taken from the files
        std::int64_t to = 0;
        std::size_t seconds = 0;        // seconds taken
        std::int64_t resumeSecond = 0;  // the first one-second and one-minute values handed out
        std::int64_t resumeMinute = 0;
    };

    // Seconds at most this long before the first live second are looked for.
    static constexpr std::int64_t kLookBack = 2 * 86400;
    // Records read from the end of each data file.
    static constexpr std::uint64_t kTailRecords = 300;
    // Data files looked into, newest first.
    static constexpr int kFiles = 3;

    // Feeds `chain` from the data files in `directory` that began before `first`
    // (their names tell when, "YYYYMMDDhhmmss.zuv"; those timed by the PC clock are
    // left out) and logs one line saying what was taken. nullopt: the files hold no
    // second before `first`; the chain is then left as it was.
    static std::optional<Result> prime(const std::string& directory, std::int64_t first, FilterChain& chain,
                                       recording::LogSink& log);
};

}  // namespace zuva::products
