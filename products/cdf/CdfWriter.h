#pragma once

#include <string>

#include "products/cdf/CdfTypes.h"

namespace zuva::products::cdf {

// Writes a CdfFile as a single-file CDF of version 3.9 in network encoding (big-endian
// XDR, IEEE 754), row major. The records follow each other in this order: the magic
// numbers, CDR, GDR, each attribute's ADR followed by its gEntries (AgrEDR) or zEntries
// (AzEDR), then each zVariable's zVDR, its VXR and one VVR with all its records.
//
// With Compression::GzipFile the whole file after the magic numbers goes into one CCR
// as a GZIP stream, followed by the CPR that names GZIP and its level.
//
// With Compression::GzipVariables the file stays plain and each variable with records
// is compressed on its own: its zVDR is flagged compressed (bit 2), names the CPR that
// follows it (GZIP and its level) and a blocking factor of all its records, and its one
// VXR entry points to a CVVR holding the records as one GZIP stream.
class CdfWriter {
public:
    enum class Compression { None, GzipFile, GzipVariables };

    // Throws CdfError for content CDF cannot hold: an empty or over-long name (256
    // bytes at most), an empty entry, an entry or variable type that does not match its
    // values, a zEntry for a variable that does not exist, two attributes or variables
    // of the same name, more records than CDF counts.
    static std::string bytes(const CdfFile& file, Compression compression = Compression::None, int gzipLevel = 6);

    static constexpr std::uint32_t kMagic = 0xCDF30001;
    static constexpr std::uint32_t kPlain = 0x0000FFFF;
    static constexpr std::uint32_t kCompressed = 0xCCCC0001;
};

}  // namespace zuva::products::cdf
