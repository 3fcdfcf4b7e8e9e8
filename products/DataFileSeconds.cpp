#include "products/DataFileSeconds.h"

#include <fstream>

#include "recording/RecordBlock.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {

namespace {
constexpr std::int64_t kDaySeconds = 86400;
}  // namespace

bool DataFileSeconds::consumeBlock(const recording::RecordBlock& block) {
    if (stop_ && stop_()) return false;
    const std::size_t n = block.samplesPerRecord;
    std::size_t runStart = 0;     // the first record of the run not yet handed on
    std::int64_t runTime = 0;     // its time
    const auto handOn = [&](std::size_t end) {
        if (end == runStart) return;
        const std::size_t at = runStart * n, length = (end - runStart) * n;
        runSink_(runTime, static_cast<int>(n), end - runStart, block.bx.subspan(at, length),
                 block.by.subspan(at, length), block.bz.subspan(at, length));
    };
    for (std::size_t i = 0; i < block.recordCount; ++i) {
        const int second = block.recordSecond[i];
        if (second < last_ - kDaySeconds / 2) date_ += kDaySeconds;
        last_ = second;
        const std::int64_t time = date_ + second;
        if (i > runStart && time != runTime + static_cast<std::int64_t>(i - runStart)) {
            handOn(i);
            runStart = i;
        }
        if (i == runStart) runTime = time;
    }
    handOn(block.recordCount);
    return true;
}

DataFileSeconds::RunSink DataFileSeconds::oneByOne(Sink sink) {
    return [sink = std::move(sink)](std::int64_t time, int rate, std::size_t count, std::span<const double> x,
                                    std::span<const double> y, std::span<const double> z) {
        const auto n = static_cast<std::size_t>(rate);
        for (std::size_t j = 0; j < count; ++j)
            sink(time + static_cast<std::int64_t>(j), rate, x.subspan(j * n, n), y.subspan(j * n, n),
                 z.subspan(j * n, n));
    };
}

std::optional<std::int64_t> DataFileSeconds::startOfName(const std::string& name) {
    if (name.size() != 18 || name.substr(14) != ".zuv") return std::nullopt;
    for (std::size_t i = 0; i < 14; ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(name.substr(at, length)); };
    const recording::UtcDateTime d{field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2)};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    return recording::UtcCalendar::toEpoch(d);
}

std::optional<int> DataFileSeconds::firstRecordSecond(const std::string& path, std::int32_t headerLength) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(headerLength);
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return std::nullopt;
    return bytes[1] * 3600 + bytes[2] * 60 + bytes[3];
}

}  // namespace zuva::products
