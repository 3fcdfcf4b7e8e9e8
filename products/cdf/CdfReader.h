#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "products/cdf/CdfTypes.h"

namespace zuva::products::cdf {

// Reads CDF files of version 3 in a big-endian encoding: their attributes with all
// entries and their scalar zVariables (no dimensions, one element a record), also
// when the whole file or its variables are GZIP-compressed. Records a variable does
// not hold read as NaN (reals) or the CDF fill value -2^63 (integers).
//
// Everything is checked against the file's size; a file that does not fit (another
// format, cut short, offsets that point outside or go round in a loop, rVariables,
// dimensions, another compression) gives a CdfError naming what and where.
class CdfReader {
public:
    static constexpr std::size_t kMaxSize = std::size_t{1} << 30;  // bytes, also uncompressed

    static CdfFile parse(std::string_view bytes);
    // Throws CdfError also when the file cannot be read.
    static CdfFile readFile(const std::string& path);
};

}  // namespace zuva::products::cdf
