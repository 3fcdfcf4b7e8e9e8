#include "display/FileViewerData.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>

namespace zuva::display {

namespace {

// A number is infinite or NaN when its exponent bits are all set; adding one to the
// lowest exponent bit then carries into the sign bit. Tested on the bits, 16 values
// at a time (a loop the compiler turns into vector operations), without a branch
// per sample: a load's blocks are (nearly) always all finite.
bool finiteFloats(const float* v, std::size_t n) {
    constexpr std::uint32_t kExponent = 0x7f800000u;
    constexpr std::uint32_t kLowest = 0x00800000u;
    std::uint32_t carry = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint32_t bits[16];
        std::memcpy(bits, v + i, sizeof bits);
        for (std::size_t k = 0; k < 16; ++k) carry |= (bits[k] & kExponent) + kLowest;
    }
    for (; i < n; ++i) carry |= (std::bit_cast<std::uint32_t>(v[i]) & kExponent) + kLowest;
    return (carry & 0x80000000u) == 0;
}

bool finiteDoubles(const double* v, std::size_t n) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000u;
    constexpr std::uint64_t kLowest = 0x0010000000000000u;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) carry |= (std::bit_cast<std::uint64_t>(v[i]) & kExponent) + kLowest;
    return (carry >> 63) == 0;
}

bool allFinite(const double* t, const float* x, const float* y, const float* z, std::size_t n) {
    return finiteFloats(x, n) && finiteFloats(y, n) && finiteFloats(z, n) && finiteDoubles(t, n);
}

}  // namespace

std::size_t FileViewerData::appendBlock(const double* secondsOfDay, const double* bx, const double* by,
                                        const double* bz, std::size_t n) {
    if (n == 0) return 0;
    if (secondsOfDay == nullptr || bx == nullptr || by == nullptr || bz == nullptr) return n;
    // Converted in slices, so a block of any size needs only a small buffer; a value
    // too large for a float becomes infinite and is skipped as such.
    std::array<std::vector<float>, kComponents> converted;
    for (auto& c : converted) c.resize(std::min(n, kSlice));
    std::size_t skipped = 0;
    for (std::size_t start = 0; start < n; start += kSlice) {
        const std::size_t count = std::min(n - start, kSlice);
        for (std::size_t i = 0; i < count; ++i) {
            converted[0][i] = static_cast<float>(bx[start + i]);
            converted[1][i] = static_cast<float>(by[start + i]);
            converted[2][i] = static_cast<float>(bz[start + i]);
        }
        skipped += appendBlock(secondsOfDay + start, converted[0].data(), converted[1].data(), converted[2].data(),
                               count);
    }
    return skipped;
}

std::size_t FileViewerData::appendBlock(const double* secondsOfDay, const float* bx, const float* by,
                                        const float* bz, std::size_t n) {
    if (n == 0) return 0;
    if (secondsOfDay == nullptr || bx == nullptr || by == nullptr || bz == nullptr) return n;
    if (allFinite(secondsOfDay, bx, by, bz, n)) {
        timeline_.append(secondsOfDay, n);
        values_[0].append(bx, n);
        values_[1].append(by, n);
        values_[2].append(bz, n);
        return 0;
    }
    // Only the finite samples, gathered in slices into the scratch buffers.
    for (auto& s : scratch_) s.resize(kSlice);
    std::size_t skipped = 0;
    for (std::size_t start = 0; start < n; start += kSlice) {
        const std::size_t stop = std::min(n, start + kSlice);
        std::size_t kept = 0;
        for (std::size_t i = start; i < stop; ++i) {
            if (!std::isfinite(secondsOfDay[i]) || !std::isfinite(bx[i]) || !std::isfinite(by[i]) ||
                !std::isfinite(bz[i])) {
                ++skipped;
                continue;
            }
            timeline_.append(secondsOfDay[i]);
            scratch_[0][kept] = bx[i];
            scratch_[1][kept] = by[i];
            scratch_[2][kept] = bz[i];
            ++kept;
        }
        for (std::size_t k = 0; k < kComponents; ++k) values_[k].append(scratch_[k].data(), kept);
    }
    return skipped;
}

void FileViewerData::reserve(std::size_t n) {
    for (auto& v : values_) v.reserve(n);
}

void FileViewerData::clear() {
    timeline_.clear();
    for (auto& v : values_) v.clear();
    for (auto& s : scratch_) {
        s.clear();
        s.shrink_to_fit();
    }
}

std::size_t FileViewerData::memoryBytes() const {
    std::size_t bytes = timeline_.memoryBytes();
    for (const auto& v : values_) bytes += v.memoryBytes();
    for (const auto& s : scratch_) bytes += s.capacity() * sizeof(float);
    return bytes;
}

}  // namespace zuva::display
