#include "products/DataFileSeconds.h"

#include <fstream>

#include "recording/RecordBlock.h"

namespace zuva::products {

namespace {
constexpr std::int64_t kDaySeconds = 86400;
}  // namespace

bool DataFileSeconds::consumeBlock(const recording::RecordBlock& block) {
    const std::size_t n = block.samplesPerRecord;
    for (std::size_t i = 0; i < block.recordCount; ++i) {
        const int second = block.recordSecond[i];
        if (second < last_ - kDaySeconds / 2) date_ += kDaySeconds;
        last_ = second;
        const std::size_t at = i * n;
        sink_(date_ + second, static_cast<int>(n), block.bx.subspan(at, n), block.by.subspan(at, n),
              block.bz.subspan(at, n));
    }
    return true;
}

std::optional<int> DataFileSeconds::firstRecordSecond(const std::string& path, std::int32_t headerLength) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(headerLength);
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return std::nullopt;
    return bytes[1] * 3600 + bytes[2] * 60 + bytes[3];
}

}  // namespace zuva::products
