#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "recording/RecordBlockConsumer.h"

namespace zuva::products {

// Hands the records of one data file on as seconds with their UTC times, as the
// conversion of files and the priming of the live filters both take them. A record
// carries only the time of day: the date is the day the file began, and a time of
// day far before the one before it means the records went on past midnight.
class DataFileSeconds final : public recording::RecordBlockConsumer {
public:
    using Sink = std::function<void(std::int64_t time, int rate, std::span<const double> x,
                                    std::span<const double> y, std::span<const double> z)>;
    // A run of `count` seconds one after the other from `time`, their samples one
    // after the other (count * rate of each component), as long as a block of records
    // holds them in time order without a gap.
    using RunSink = std::function<void(std::int64_t time, int rate, std::size_t count, std::span<const double> x,
                                       std::span<const double> y, std::span<const double> z)>;

    // date: 00:00:00 UTC of the day the file began; firstSecond: the time of day of
    // its first record, so that a tail read alone still finds a midnight before it.
    // `stop` (may be empty), asked before each block, ends the reading when true.
    DataFileSeconds(std::int64_t date, int firstSecond, Sink sink, std::function<bool()> stop = {})
        : DataFileSeconds(date, firstSecond, oneByOne(std::move(sink)), std::move(stop)) {}
    DataFileSeconds(std::int64_t date, int firstSecond, RunSink sink, std::function<bool()> stop = {})
        : date_(date), last_(firstSecond), runSink_(std::move(sink)), stop_(std::move(stop)) {}

    bool consumeBlock(const recording::RecordBlock& block) override;

    // The start of a data file from its name "YYYYMMDDhhmmss.zuv" (UTC seconds);
    // nullopt for any other name, also for those timed by the PC clock ("..._.zuv").
    static std::optional<std::int64_t> startOfName(const std::string& fileName);
    // The time of day of a data file's first record, or nullopt for a file without records.
    static std::optional<int> firstRecordSecond(const std::string& path, std::int32_t headerLength);

private:
    std::int64_t date_;
    int last_;
    // The seconds of each run handed to `sink` one by one.
    static RunSink oneByOne(Sink sink);

    RunSink runSink_;
    std::function<bool()> stop_;
};

}  // namespace zuva::products
