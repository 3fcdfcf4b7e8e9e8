#include "products/FilterPriming.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "products/DataFileSeconds.h"
#include "products/SecondFilterKernel.h"
#include "products/MinuteFilterCoefficients.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {

namespace {

struct StoredSecond {
    int rate = 0;
    std::vector<double> x, y, z;
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string timeText(std::int64_t t) { return recording::UtcCalendar::dateTimeText(t); }

}  // namespace

std::optional<FilterPriming::Result> FilterPriming::prime(const std::string& directory, std::int64_t first,
                                                          FilterChain& chain, recording::LogSink& log) {
    if (directory.empty()) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::string>> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const auto start = DataFileSeconds::startOfName(entry.path().filename().string());
        if (start && *start < first && *start >= first - kLookBack) files.emplace_back(*start, entry.path().string());
    }
    std::sort(files.rbegin(), files.rend());
    if (files.size() > static_cast<std::size_t>(kFiles)) files.resize(static_cast<std::size_t>(kFiles));

    constexpr int kSecondReach = SecondFilterKernel::kAfter;             // 11 s
    constexpr int kMinuteReach = MinuteFilterCoefficients::kReach;       // 45 s
    std::map<std::int64_t, StoredSecond> seconds;
    std::int64_t from = INT64_MIN, resumeSecond = 0, resumeMinute = 0;
    for (const auto& [start, path] : files) {
        try {
            const recording::DataFileHeaderScan scan = recording::DataFileHeaderReader(log).ReadDataFileHeader(path);
            if (scan.FileSamplingRate <= 0) continue;
            const auto firstSecond = DataFileSeconds::firstRecordSecond(path, scan.HeaderLength);
            if (!firstSecond) continue;
            const std::int64_t date = recording::UtcCalendar::dayStart(start);
            DataFileSeconds feed(date, *firstSecond,
                                 [&](std::int64_t t, int rate, std::span<const double> x, std::span<const double> y,
                                     std::span<const double> z) {
                                     if (t >= first || t < first - kLookBack) return;
                                     seconds[t] = {rate, {x.begin(), x.end()}, {y.begin(), y.end()},
                                                   {z.begin(), z.end()}};
                                 });
            recording::DataRecordReader(log).read(path, scan, feed, kTailRecords);
        } catch (const std::exception& e) {
            // What the file gave before the fault is kept; the line says why no more.
            log.addlogfile("IAGA-2002: data file " + path + " cannot be read to begin the filters: " + e.what());
        }
        if (seconds.empty()) continue;
        const std::int64_t last = seconds.rbegin()->first;
        // Handed out by the last run: one-second values up to last - 11, one-minute
        // values whose second 45 s after was out.
        resumeSecond = last - kSecondReach + 1;
        resumeMinute = floorDiv(last - kSecondReach - kMinuteReach, 60) * 60 + 60;
        from = std::min(resumeSecond - SecondFilterKernel::kBefore,
                        resumeMinute - kMinuteReach - SecondFilterKernel::kBefore);
        if (seconds.begin()->first <= from) break;
    }
    if (seconds.empty()) return std::nullopt;

    Result result;
    result.resumeSecond = resumeSecond;
    result.resumeMinute = resumeMinute;
    chain.resumeAt(resumeSecond, resumeMinute);
    for (auto it = seconds.lower_bound(from); it != seconds.end(); ++it) {
        const StoredSecond& s = it->second;
        try {
            if (!chain.addSecond(it->first, s.rate, s.x, s.y, s.z)) continue;
        } catch (const std::invalid_argument&) {
            continue;  // a rate the filter has no weights for; the live seconds say the same
        }
        if (result.seconds == 0) result.from = it->first;
        result.to = it->first;
        ++result.seconds;
    }
    log.addlogfile("IAGA-2002: the filters begin with " + std::to_string(result.seconds) + " s up to " +
                   timeText(result.to) + " from the data files; one-second values go on from " +
                   timeText(resumeSecond) + ", one-minute values from " + timeText(resumeMinute));
    return result;
}

}  // namespace zuva::products
