#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zuva::products::cdf {

// Big-endian (network encoding) numbers appended to a byte string.
class CdfBytes {
public:
    explicit CdfBytes(std::string& out) : out_(out) {}

    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out_ += static_cast<char>((v >> shift) & 0xFF);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) out_ += static_cast<char>((v >> shift) & 0xFF);
    }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // `text` padded with NUL bytes to `width`.
    void fixedText(std::string_view text, std::size_t width) {
        out_.append(text.substr(0, width));
        out_.append(width - std::min(width, text.size()), '\0');
    }
    void raw(std::string_view bytes) { out_.append(bytes); }
    std::uint64_t size() const { return out_.size(); }

    // Overwrites 8 bytes at `at` (a file offset filled in later).
    void patch64(std::uint64_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (56 - 8 * i)) & 0xFF);
    }

private:
    std::string& out_;
};

// Big-endian numbers read from a byte string at checked offsets.
class CdfCursor {
public:
    CdfCursor(std::string_view bytes, std::uint64_t at) : bytes_(bytes), at_(at) {}
    bool fits(std::uint64_t n) const { return at_ <= bytes_.size() && n <= bytes_.size() - at_; }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    std::string_view take(std::uint64_t n);
    std::uint64_t at() const { return at_; }

private:
    std::string_view bytes_;
    std::uint64_t at_;
};

}  // namespace zuva::products::cdf
