// The CDF writer's records byte for byte, its files read back by our reader and by
// Debian's jcdf, plain, GZIP-compressed whole and variable by variable, and the
// reader's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "JcdfList.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/CdfWriter.h"
#include "products/cdf/Gzip.h"

namespace zuva::products::cdf {
namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }
std::string padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), '\0'); }
std::string hexOf(const std::string& bytes) {
    std::string out;
    char h[4];
    for (unsigned char c : bytes) {
        std::snprintf(h, sizeof h, "%02x", c);
        out += h;
    }
    return out;
}

// One global attribute "A" = "x", one variable attribute "U" = "nT" for variable 0,
// and the variable "V" (CDF_DOUBLE) with the records 1.5 and -2.
CdfFile smallFile() {
    CdfFile f;
    CdfAttribute a;
    a.name = "A";
    a.entries = {CdfValue::ofText("x")};
    CdfAttribute u;
    u.name = "U";
    u.global = false;
    u.variableEntries[0] = CdfValue::ofText("nT");
    f.attributes = {a, u};
    CdfVariable v;
    v.name = "V";
    v.reals = {1.5, -2.0};
    f.variables = {v};
    return f;
}

TEST(CdfWriter, WritesTheRecordsOfASmallFileByteForByte) {
    const std::string bytes = CdfWriter::bytes(smallFile());
    // Offsets: CDR 8, GDR 320, ADR "A" 404, its AgrEDR 728, ADR "U" 785, its AzEDR 1109,
    // zVDR 1167, VXR 1511, VVR 1555, end 1583.
    std::string e = be32(0xCDF30001) + be32(0x0000FFFF);
    e += be64(312) + be32(1) + be64(320) + be32(3) + be32(9) + be32(1) + be32(3) + be32(0) + be32(0) + be32(0) +
         be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + padded("\nCommon Data Format (CDF)\nhttps://cdf.gsfc.nasa.gov\n", 256);
    e += be64(84) + be32(2) + be64(0) + be64(1167) + be64(404) + be64(1583) + be32(0) + be32(2) + be32(0xFFFFFFFF) +
         be32(0) + be32(1) + be64(0) + be32(0) + be32(0) + be32(0xFFFFFFFF);
    // ADR "A": global (scope 1), number 0, one gEntry (max 0), no zEntries.
    e += be64(324) + be32(4) + be64(785) + be64(728) + be32(1) + be32(0) + be32(1) + be32(0) + be32(0) + be64(0) +
         be32(0) + be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + padded("A", 256);
    // AgrEDR: attribute 0, CDF_CHAR (51), entry 0, 1 element.
    e += be64(57) + be32(5) + be64(0) + be32(0) + be32(51) + be32(0) + be32(1) + be32(0) + be32(0) + be32(0) +
         be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + "x";
    // ADR "U": variable scope (2), number 1, no gEntries, one zEntry (max 0).
    e += be64(324) + be32(4) + be64(0) + be64(0) + be32(2) + be32(1) + be32(0) + be32(0xFFFFFFFF) + be32(0) +
         be64(1109) + be32(1) + be32(0) + be32(0xFFFFFFFF) + padded("U", 256);
    // AzEDR: attribute 1, CDF_CHAR, variable 0, 2 elements.
    e += be64(58) + be32(9) + be64(0) + be32(1) + be32(51) + be32(0) + be32(2) + be32(0) + be32(0) + be32(0) +
         be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + "nT";
    // zVDR: CDF_DOUBLE (45), MaxRec 1, VXR head and tail 1511, record variance, one
    // element, number 0, no CPR, no dimensions.
    e += be64(344) + be32(8) + be64(0) + be32(45) + be32(1) + be64(1511) + be64(1511) + be32(1) + be32(0) + be32(0) +
         be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + be32(1) + be32(0) + be64(0xFFFFFFFFFFFFFFFF) + be32(0) +
         padded("V", 256) + be32(0);
    // VXR: one entry, records 0 to 1 in the VVR at 1555.
    e += be64(44) + be32(6) + be64(0) + be32(1) + be32(1) + be32(0) + be32(1) + be64(1555);
    // VVR: 1.5 and -2.0 as IEEE 754 doubles, big-endian.
    e += be64(28) + be32(7) + be64(0x3FF8000000000000) + be64(0xC000000000000000);
    ASSERT_EQ(bytes.size(), e.size());
    EXPECT_EQ(hexOf(bytes), hexOf(e));
}

TEST(CdfWriter, CompressesTheWholeFileIntoACcrAndItsCpr) {
    const std::string plain = CdfWriter::bytes(smallFile());
    const std::string z = CdfWriter::bytes(smallFile(), CdfWriter::Compression::GzipFile, 6);
    EXPECT_EQ(hexOf(z.substr(0, 8)), "cdf30001cccc0001");
    const std::uint64_t ccrSize = std::stoull(hexOf(z.substr(8, 8)), nullptr, 16);
    EXPECT_EQ(hexOf(z.substr(16, 4)), "0000000a");
    EXPECT_EQ(hexOf(z.substr(20, 8)), hexOf(be64(8 + ccrSize)));               // CPRoffset
    EXPECT_EQ(hexOf(z.substr(28, 8)), hexOf(be64(plain.size() - 8)));          // uSize without the magic numbers
    EXPECT_EQ(hexOf(z.substr(36, 4)), "00000000");
    EXPECT_EQ(hexOf(z.substr(40, 2)), "1f8b");                                  // a GZIP stream
    EXPECT_EQ(hexOf(z.substr(8 + ccrSize)), hexOf(be64(28) + be32(11) + be32(5) + be32(0) + be32(1) + be32(6)));
    EXPECT_EQ(CdfReader::parse(z).variables, smallFile().variables);
}

TEST(CdfWriter, CompressesEachVariableIntoACvvrNamedByItsCpr) {
    const std::string plain = CdfWriter::bytes(smallFile());
    const std::string z = CdfWriter::bytes(smallFile(), CdfWriter::Compression::GzipVariables, 9);
    // Everything before the zVDR at 1167 is as in the plain file but the end of file.
    EXPECT_EQ(hexOf(z.substr(0, 8)), "cdf30001" "0000ffff");
    EXPECT_EQ(hexOf(z.substr(0, 356)), hexOf(plain.substr(0, 356)));
    EXPECT_EQ(hexOf(z.substr(356, 8)), hexOf(be64(z.size())));  // GDR eof
    EXPECT_EQ(hexOf(z.substr(364, 1167 - 364)), hexOf(plain.substr(364, 1167 - 364)));
    // zVDR: VXR head and tail after the CPR (1167 + 344 + 28 = 1539), flags record
    // variance and compression, CPR at 1511, blocking factor 2 (all records).
    const std::string vdr = z.substr(1167, 344);
    EXPECT_EQ(hexOf(vdr.substr(0, 36)), hexOf(be64(344) + be32(8) + be64(0) + be32(45) + be32(1) + be64(1539)));
    EXPECT_EQ(hexOf(vdr.substr(36, 8)), hexOf(be64(1539)));
    // Flags, SRecords, rfuB, rfuC, rfuF, NumElems, Num.
    EXPECT_EQ(hexOf(vdr.substr(44, 28)),
              hexOf(be32(5) + be32(0) + be32(0) + be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + be32(1) + be32(0)));
    EXPECT_EQ(hexOf(vdr.substr(72, 12)), hexOf(be64(1511) + be32(2)));
    EXPECT_EQ(hexOf(vdr.substr(84)), hexOf(padded("V", 256) + be32(0)));
    // CPR: GZIP (5), one parameter, the level.
    EXPECT_EQ(hexOf(z.substr(1511, 28)), hexOf(be64(28) + be32(11) + be32(5) + be32(0) + be32(1) + be32(9)));
    // VXR: records 0 to 1 in the CVVR at 1583.
    EXPECT_EQ(hexOf(z.substr(1539, 44)),
              hexOf(be64(44) + be32(6) + be64(0) + be32(1) + be32(1) + be32(0) + be32(1) + be64(1583)));
    // CVVR: its size, type 13, rfuA, cSize and a GZIP stream of the two doubles.
    const std::uint64_t cSize = std::stoull(hexOf(z.substr(1583 + 16, 8)), nullptr, 16);
    EXPECT_EQ(hexOf(z.substr(1583, 16)), hexOf(be64(24 + cSize) + be32(13) + be32(0)));
    ASSERT_EQ(z.size(), 1583 + 24 + cSize);
    EXPECT_EQ(hexOf(z.substr(1583 + 24, 2)), "1f8b");
    EXPECT_EQ(hexOf(Gzip::decompress(z.substr(1583 + 24), 16)), hexOf(be64(0x3FF8000000000000) + be64(0xC000000000000000)));
    EXPECT_EQ(CdfReader::parse(z).variables, smallFile().variables);
}

// A file with every kind of value the ImagCDF layer writes, and a few more.
CdfFile richFile() {
    CdfFile f;
    f.leapSecondLastUpdated = 20170101;
    CdfAttribute title{"Title", true, {CdfValue::ofText("Geomagnetic time series data")}, {}};
    CdfAttribute links{"ReferenceLinks", true, {CdfValue::ofText("https://a.example"), CdfValue::ofText("b")}, {}};
    CdfAttribute lat{"Latitude", true, {CdfValue::ofDouble(-12.0625)}, {}};
    CdfAttribute date{"PublicationDate", true, {CdfValue::ofTt2000(826718469184000000)}, {}};
    CdfAttribute units{"UNITS", false, {}, {{0, CdfValue::ofText("nT")}, {2, CdfValue::ofText("Degrees of arc")}}};
    CdfAttribute fill{"FILLVAL", false, {}, {{0, CdfValue::ofDouble(99999.0)}, {2, CdfValue::ofDouble(99999.0)}}};
    f.attributes = {title, links, lat, date, units, fill};
    CdfVariable x{"GeomagneticFieldX", DataType::Double, {20000.125, 99999.0, -0.001}, {}};
    CdfVariable t{"DataTimes", DataType::TT2000, {}, {536500867184000000, 536500868184000000, 536500869184000000}};
    CdfVariable d{"GeomagneticFieldD", DataType::Double, {1.5, 2.5, 3.5}, {}};
    CdfVariable counts{"Counts", DataType::Int4, {}, {-1, 0, 2147483647}};
    CdfVariable empty{"Empty", DataType::Double, {}, {}};
    f.variables = {x, t, d, counts, empty};
    return f;
}

const char* const kRichListing =
    "Global Attributes\n"
    "-----------------\n"
    "    Title\n"
    "        Geomagnetic time series data\n"
    "    ReferenceLinks\n"
    "        https://a.example\n"
    "        b\n"
    "    Latitude\n"
    "        -12.0625\n"
    "    PublicationDate\n"
    "        2026-03-14T00:00:00.000000000\n"
    "\n"
    "Variable 0: GeomagneticFieldX  ---  DOUBLE (z) 0:[] T/\n"
    "------------------------------------------------------\n"
    "    UNITS:\tnT\n"
    "    FILLVAL:\t99999.0\n"
    "  0:\t20000.125\n"
    "  1:\t99999.0\n"
    "  2:\t-0.001\n"
    "\n"
    "Variable 1: DataTimes  ---  TIME_TT2000 (z) 0:[] T/\n"
    "---------------------------------------------------\n"
    "  0:\t2016-12-31T23:59:59.000000000\n"
    "  1:\t2016-12-31T23:59:60.000000000\n"
    "  2:\t2017-01-01T00:00:00.000000000\n"
    "\n"
    "Variable 2: GeomagneticFieldD  ---  DOUBLE (z) 0:[] T/\n"
    "------------------------------------------------------\n"
    "    UNITS:\tDegrees of arc\n"
    "    FILLVAL:\t99999.0\n"
    "  0:\t1.5\n"
    "  1:\t2.5\n"
    "  2:\t3.5\n"
    "\n"
    "Variable 3: Counts  ---  INT4 (z) 0:[] T/\n"
    "-----------------------------------------\n"
    "  0:\t-1\n"
    "  1:\t0\n"
    "  2:\t2147483647\n"
    "\n"
    "Variable 4: Empty  ---  DOUBLE (z) 0:[] T/\n"
    "------------------------------------------\n";

struct CompressionCase {
    const char* name;
    CdfWriter::Compression compression;
};

void PrintTo(const CompressionCase& c, std::ostream* os) { *os << c.name; }

class CdfRoundTrip : public ::testing::TestWithParam<CompressionCase> {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() / ("zuva-cdf-" + std::to_string(::getpid()) + "-" + GetParam().name + ".cdf")).string();
        std::ofstream(path_, std::ios::binary) << CdfWriter::bytes(richFile(), GetParam().compression);
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_P(CdfRoundTrip, OurReaderGetsBackEveryAttributeAndValue) {
    const CdfFile back = CdfReader::readFile(path_);
    const CdfFile f = richFile();
    EXPECT_EQ(back.attributes, f.attributes);
    EXPECT_EQ(back.variables, f.variables);
    EXPECT_EQ(back.leapSecondLastUpdated, 20170101);
    ASSERT_NE(back.variableEntry("UNITS", "GeomagneticFieldD"), nullptr);
    EXPECT_EQ(back.variableEntry("UNITS", "GeomagneticFieldD")->text, "Degrees of arc");
    EXPECT_EQ(back.variableEntry("UNITS", "DataTimes"), nullptr);
}

TEST_P(CdfRoundTrip, JcdfListsEveryAttributeAndValueExactly) {
    const testing::JcdfListing l = testing::jcdfList(path_);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out, kRichListing);
    EXPECT_EQ(l.err, "");
}

INSTANTIATE_TEST_SUITE_P(Compressions, CdfRoundTrip,
                         ::testing::Values(CompressionCase{"plain", CdfWriter::Compression::None},
                                           CompressionCase{"gzip", CdfWriter::Compression::GzipFile},
                                           CompressionCase{"gzip_variables", CdfWriter::Compression::GzipVariables}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CdfWriter, RefusesWhatCdfCannotHold) {
    const auto refused = [](CdfFile f) {
        try {
            CdfWriter::bytes(f);
        } catch (const CdfError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    CdfFile f = smallFile();
    f.attributes[1].variableEntries[3] = CdfValue::ofText("x");
    EXPECT_EQ(refused(f), "attribute U has an entry for variable 3, which does not exist");
    f = smallFile();
    f.attributes[0].entries[0].text.clear();
    EXPECT_EQ(refused(f), "attribute A entry 0 is empty");
    f = smallFile();
    f.variables.push_back(f.variables[0]);
    EXPECT_EQ(refused(f), "two variables named V");
    f = smallFile();
    f.variables[0].name = std::string(257, 'n');
    EXPECT_EQ(refused(f), "variable name longer than 256 bytes: " + std::string(257, 'n'));
    f = smallFile();
    f.variables[0].integers = {1};
    EXPECT_EQ(refused(f), "variable V: integers given for the real type CDF_DOUBLE");
}

TEST(CdfReader, RefusesFilesThatDoNotFitWithTheReason) {
    const std::string good = CdfWriter::bytes(smallFile());
    const auto refusal = [](const std::string& bytes) {
        try {
            CdfReader::parse(bytes);
        } catch (const CdfError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(refusal(""), "too short for a CDF file (0 bytes)");
    EXPECT_EQ(refusal("IAGA-2002 text"), "not a CDF of version 3 (magic number 0x49414741, 0xCDF30001 expected)");
    EXPECT_EQ(refusal(good.substr(0, 1000)), "ADR at byte 785 has the size 324, which does not fit the file");
    EXPECT_EQ(refusal(good.substr(0, 1570)),
              "VVR at byte 1555 has the size 28, which does not fit the file");
    std::string loop = good;
    loop.replace(404 + 12, 8, be64(404));  // ADR "A" names itself as the next one
    EXPECT_EQ(refusal(loop), "ADR at byte 404 is reached twice (a loop)");
    std::string manyEntries = good;
    manyEntries.replace(1511 + 20, 4, be32(0x40000000));  // a VXR claiming 2^30 entries in 44 bytes
    EXPECT_EQ(refusal(manyEntries), "variable V: VXR at byte 1511 counts wrongly");
    std::string wrongType = good;
    wrongType.replace(320 + 20, 8, be64(404));  // the zVDR head points at an ADR
    EXPECT_EQ(refusal(wrongType), "no zVDR at byte 404 (record type 4)");
    std::string z = CdfWriter::bytes(smallFile(), CdfWriter::Compression::GzipFile);
    z[60] = static_cast<char>(z[60] ^ 0x55);
    EXPECT_EQ(refusal(z), "GZIP data damaged");
}

// Every truncation and a few thousand damaged copies of a file: each is read or refused
// with a CdfError, never a crash or a different exception.
TEST(CdfReader, DamagedFilesAreReadOrRefusedNeverMore) {
    for (const auto compression : {CdfWriter::Compression::None, CdfWriter::Compression::GzipFile,
                                   CdfWriter::Compression::GzipVariables}) {
        const std::string good = CdfWriter::bytes(richFile(), compression);
        std::size_t refused = 0;
        for (std::size_t n = 0; n < good.size(); ++n) {
            try {
                CdfReader::parse(std::string_view(good).substr(0, n));
            } catch (const CdfError&) {
                ++refused;
            }
        }
        EXPECT_EQ(refused, good.size()) << "a cut file is always refused";
        std::uint32_t seed = 12345;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = good;
            for (int k = 0; k < 4; ++k) damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
            try {
                CdfReader::parse(damaged);
            } catch (const CdfError&) {
            }
        }
    }
}

}  // namespace
}  // namespace zuva::products::cdf
