/*
 * Reads big-endian unsigned integers from a byte view. take checks the range and advances the
 * offset, and u32 and u64 fold the bytes it returns, so a read past the end throws CdfError and
 * leaves the offset unmoved.
 */
#include "products/cdf/CdfBytes.h"

#include "products/cdf/CdfTypes.h"

namespace zuva::products::cdf {

std::string_view CdfCursor::take(std::uint64_t n) {
    if (!fits(n))
        throw CdfError("record at byte " + std::to_string(at_) + " reaches past the end of the file (" +
                       std::to_string(bytes_.size()) + " bytes)");
    const std::string_view s = bytes_.substr(static_cast<std::size_t>(at_), static_cast<std::size_t>(n));
    at_ += n;
    return s;
}

std::uint32_t CdfCursor::u32() {
    const std::string_view s = take(4);
    std::uint32_t v = 0;
    // Folds the bytes most significant first: 01 02 03 04 gives 0x01020304.
    for (char c : s) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

std::uint64_t CdfCursor::u64() {
    const std::string_view s = take(8);
    std::uint64_t v = 0;
    for (char c : s) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

}  // namespace zuva::products::cdf
