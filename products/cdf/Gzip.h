#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zuva::products::cdf {

// GZIP streams (RFC 1952) through zlib, as CDF's GZIP compression stores them.
class Gzip {
public:
    // level 1..9
    static std::string compress(std::string_view data, int level);
    // Throws CdfError for a stream that is not GZIP, is cut short, or would grow
    // beyond maxSize bytes.
    static std::string decompress(std::string_view data, std::size_t maxSize);
};

}  // namespace zuva::products::cdf
