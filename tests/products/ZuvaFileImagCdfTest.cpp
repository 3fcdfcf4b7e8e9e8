// zuva-file imagcdf run as a process: a USGS variation file with an unnamed fourth
// column, a day from IAGA-2002 to ImagCDF and back, GZIP files read by jcdf, and the
// check on good and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImagCdfTestSupport.h"
#include "ProductsTestDir.h"
#include "ZuvTestFiles.h"
#include "ZuvaFileRun.h"
#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "products/cdf/JcdfList.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {
namespace {

using testing::ToolRun;
using testing::readText;
using testing::writeText;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

// A one-second IAGA-2002 day: `reported` and the four columns' names, values from `value`.
std::string iagaDay(const std::string& code, const std::string& reported, const std::string& columns,
                    const std::function<double(std::int64_t, int)>& value) {
    IagaHeader h;
    h.source = "United States Geological Survey (USGS)";
    h.stationName = "Lanai";
    h.iagaCode = code;
    h.latitude = "20.800";
    h.longitude = "203.100";
    h.elevation = "100";
    h.reported = reported;
    h.orientation = reported.substr(0, 3);
    h.digitalSampling = "0.01 second";
    h.intervalType = "filtered 1-Second";
    std::string text = IagaFormat::headerText(h);
    // The column names as the file gives them, not as this program would write them.
    const std::size_t at = text.find("DATE ");
    text = text.substr(0, at) + columns + "\n";
    for (std::int64_t t = kDay; t < kDay + 86400; ++t)
        text += IagaFormat::dataRecord({t, value(t, 0), value(t, 1), value(t, 2)}, value(t, 3));
    return text;
}

double lloValue(std::int64_t t, int column) {
    const double s = static_cast<double>(t - kDay);
    if (column == 0) return (t - kDay >= 3600 && t - kDay < 3620) ? 99999.0 : 27000.0 + 10.0 * std::sin(s / 600.0);
    if (column == 1) return -50.0 + 3.0 * std::cos(s / 300.0);
    if (column == 2) return 21000.25 + s * 1e-4;
    return 88888.0;
}

class ZuvaFileImagCdf : public testing::ZuvaFileRunner {
protected:
    // Standard error without the leap-second list's expiry line, which depends on the day the test runs.
    static std::string withoutLeapLine(std::string err) {
        const std::size_t at = err.find("zuva-file: Leap seconds: ");
        if (at != std::string::npos) err.erase(at, err.find('\n', at) + 1 - at);
        return err;
    }
};

TEST_F(ZuvaFileImagCdf, AUsgsVariationFileWithUvwAndNulKeepsItsElementsInBothFormats) {
    writeText(dir.file("llo20260314vsec.sec"),
              iagaDay("LLO", "UVWNUL", "DATE       TIME         DOY     LLOU      LLOV      LLOW      LLONUL   |", lloValue));

    const ToolRun minutes = run("iaga --interval minute llo20260314vsec.sec");
    ASSERT_EQ(minutes.status, 0) << minutes.err;
    EXPECT_EQ(minutes.out, "./llo20260314vmin.min\n");
    const std::string text = readText(dir.file("llo20260314vmin.min"));
    EXPECT_NE(text.find(" Reported               UVWNUL                                       |\n"), std::string::npos);
    EXPECT_NE(text.find("\nDATE       TIME         DOY     LLOU      LLOV      LLOW      LLONUL |\n"), std::string::npos);
    EXPECT_NE(text.find(" # NUL is not recorded (88888.00); 99999.00 marks a missing value."), std::string::npos);
    const IagaFile file = IagaFileReader::parse(text);
    ASSERT_EQ(file.records.size(), 1440u);
    for (std::size_t k = 0; k < 1440; ++k) ASSERT_TRUE(std::isnan(file.fourth[k])) << k;
    EXPECT_EQ(text.substr(text.find("2026-03-14 12:00:00.000"), 71).substr(60), "  88888.00\n");
    // Minute 12:00 of W, a straight line, is its value at the minute itself.
    EXPECT_NEAR(file.records[720].z, 21000.25 + 43200e-4, 0.005);
    EXPECT_EQ(file.notRecorded, (std::array<bool, 4>{false, false, false, true}));
    const ToolRun check = run("iaga --check llo20260314vmin.min");
    EXPECT_EQ(check.out, "llo20260314vmin.min: ok\n");

    const ToolRun cdfRun = run("imagcdf llo20260314vsec.sec");
    ASSERT_EQ(cdfRun.status, 0) << cdfRun.err;
    EXPECT_EQ(cdfRun.out, "./llo_20260314_pt1s_1.cdf\n./llo_20260314_pt1m_1.cdf\n");
    EXPECT_EQ(withoutLeapLine(cdfRun.err), "");
    const auto listing = cdf::testing::jcdfList(dir.file("llo_20260314_pt1s_1.cdf"));
    ASSERT_EQ(listing.status, 0) << listing.err;
    const testing::JcdfContent c = testing::parseJcdf(listing.out);
    EXPECT_EQ(c.globals.at("ElementsRecorded"), std::vector<std::string>{"UVW"});
    EXPECT_EQ(c.globals.at("IagaCode"), std::vector<std::string>{"LLO"});
    EXPECT_EQ(c.globals.at("ObservatoryName"), std::vector<std::string>{"Lanai"});
    EXPECT_EQ(c.globals.at("Longitude"), std::vector<std::string>{"203.1"});
    EXPECT_EQ(c.variableOrder, (std::vector<std::string>{"GeomagneticFieldU", "GeomagneticFieldV", "GeomagneticFieldW", "DataTimes"}));
    // The one-second values are those of the input; its missing ones are FILLVAL.
    const auto& u = c.values.at("GeomagneticFieldU");
    ASSERT_EQ(u.size(), 86400u);
    for (std::size_t k = 0; k < 86400; k += 997) {
        const double expected = std::round(lloValue(kDay + static_cast<std::int64_t>(k), 0) * 100.0) / 100.0;
        ASSERT_EQ(std::strtod(u[k].c_str(), nullptr), std::strtod(IagaFormat::field(expected).c_str(), nullptr)) << k;
    }
    EXPECT_EQ(u[3605], "99999.0");
    EXPECT_EQ(c.values.at("DataTimes")[86399], "2026-03-14T23:59:59.000000000");

    const ToolRun cdfCheck = run("imagcdf --check llo_20260314_pt1s_1.cdf llo_20260314_pt1m_1.cdf");
    EXPECT_EQ(cdfCheck.status, 0);
    EXPECT_EQ(cdfCheck.out,
              "llo_20260314_pt1s_1.cdf: warning: ElementsRecorded \"UVW\" holds no vector orientation ImagCDF names (XYZ, HDZ, DIF, HEZ)\n"
              "llo_20260314_pt1s_1.cdf: ok\n"
              "llo_20260314_pt1m_1.cdf: warning: ElementsRecorded \"UVW\" holds no vector orientation ImagCDF names (XYZ, HDZ, DIF, HEZ)\n"
              "llo_20260314_pt1m_1.cdf: ok\n");
}

double xyzfValue(std::int64_t t, int column) {
    const double s = static_cast<double>(t - kDay);
    const double base[4] = {21000.0, -1200.0, 43000.0, 48000.0};
    if (column == 3 && (t - kDay) % 3600 == 0) return 99999.0;
    return base[column] + 25.0 * std::sin(s / (200.0 + 50.0 * column)) + 0.005 * column;
}

TEST_F(ZuvaFileImagCdf, ADayOfSecondsGoesToImagCdfAndBackUnchanged) {
    writeText(dir.file("abc20260314vsec.sec"),
              iagaDay("ABC", "XYZF", "DATE       TIME         DOY     ABCX      ABCY      ABCZ      ABCF   |", xyzfValue));
    std::filesystem::create_directory(dir.file("cdf"));
    std::filesystem::create_directory(dir.file("back"));
    const ToolRun there = run("imagcdf --interval second --gzip --out cdf abc20260314vsec.sec");
    ASSERT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(there.out, "cdf/abc_20260314_pt1s_1.cdf\n");
    const std::string bytes = readText(dir.file("cdf/abc_20260314_pt1s_1.cdf"));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\xCC\xCC\x00\x01", 4));  // compressed as a whole
    const auto listing = cdf::testing::jcdfList(dir.file("cdf/abc_20260314_pt1s_1.cdf"));
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(testing::parseJcdf(listing.out).globals.at("ElementsRecorded"), std::vector<std::string>{"XYZF"});

    const ToolRun back = run("iaga --interval second --out back cdf/abc_20260314_pt1s_1.cdf");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "back/abc20260314vsec.sec\n");
    const IagaFile a = IagaFileReader::readFile(dir.file("abc20260314vsec.sec"));
    const IagaFile b = IagaFileReader::readFile(dir.file("back/abc20260314vsec.sec"));
    ASSERT_EQ(a.records.size(), 86400u);
    ASSERT_EQ(b.records.size(), 86400u);
    EXPECT_EQ(b.header.reported, "XYZF");
    EXPECT_EQ(b.header.stationName, "Lanai");
    EXPECT_EQ(b.header.latitude, "20.800");
    std::size_t missing = 0;
    for (std::size_t k = 0; k < 86400; ++k) {
        ASSERT_EQ(a.records[k].time, b.records[k].time);
        const double av[4] = {a.records[k].x, a.records[k].y, a.records[k].z, a.fourth[k]};
        const double bv[4] = {b.records[k].x, b.records[k].y, b.records[k].z, b.fourth[k]};
        for (std::size_t c = 0; c < 4; ++c) {
            if (std::isnan(av[c])) {
                ASSERT_TRUE(std::isnan(bv[c])) << k << " " << c;
                ++missing;
            } else {
                ASSERT_NEAR(av[c], bv[c], 0.01) << k << " " << c;
            }
        }
    }
    EXPECT_EQ(missing, 24u);  // F at the full hours
}

TEST_F(ZuvaFileImagCdf, ConvertsRecordedDataFilesWithTheStationsSettings) {
    testing::writeZuv(dir.file("20260314120000.zuv"), kDay + 43200, 16, 200,
                      [](double t) { return 1000.0 + 5.0 * std::sin((t - kDay) / 50.0); });
    writeText(dir.file("zuva.ini"),
              "[Station]\nIagaCode=abc\nName=Abc Valley\nInstitute=Zuva Institute\nLatitude=48.118\n"
              "Longitude=11.517\nElevation=545\nDataType=quasi-definitive\nImagCdfGzip=Yes\n");
    const ToolRun made = run("imagcdf --config zuva.ini 20260314120000.zuv");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "./abc_20260314_pt1s_3.cdf\n./abc_20260314_pt1m_3.cdf\n");
    EXPECT_EQ(readText(dir.file("abc_20260314_pt1s_3.cdf")).substr(4, 4), std::string("\xCC\xCC\x00\x01", 4));
    const ToolRun check = run("imagcdf --check abc_20260314_pt1s_3.cdf abc_20260314_pt1m_3.cdf");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "abc_20260314_pt1s_3.cdf: ok\nabc_20260314_pt1m_3.cdf: ok\n");
    const auto listing = cdf::testing::jcdfList(dir.file("abc_20260314_pt1s_3.cdf"));
    ASSERT_EQ(listing.status, 0) << listing.err;
    const testing::JcdfContent c = testing::parseJcdf(listing.out);
    EXPECT_EQ(c.globals.at("ElementsRecorded"), std::vector<std::string>{"XYZ"});
    EXPECT_EQ(c.globals.at("PublicationLevel"), std::vector<std::string>{"3"});
    const auto& x = c.values.at("GeomagneticFieldX");
    ASSERT_EQ(x.size(), 86400u);
    EXPECT_EQ(x[43199], "99999.0");
    // 12:01:40, well inside the recording: the filtered field to a few pT.
    EXPECT_NEAR(std::strtod(x[43300].c_str(), nullptr), 1000.0 + 5.0 * std::sin(43300.0 / 50.0), 0.01);
    EXPECT_NEAR(std::strtod(c.values.at("GeomagneticFieldY")[43300].c_str(), nullptr), -1000.0 - 5.0 * std::sin(43300.0 / 50.0), 0.01);
}

TEST_F(ZuvaFileImagCdf, CheckRefusesWhatIsNotImagCdfAndGivesTheUsage) {
    writeText(dir.file("abc_20260314_pt1s_1.cdf"), "not a CDF at all");
    const ToolRun broken = run("imagcdf --check abc_20260314_pt1s_1.cdf missing.cdf");
    EXPECT_EQ(broken.status, 1);  // a file not found outweighs a file that breaks the rules
    EXPECT_EQ(broken.out,
              "abc_20260314_pt1s_1.cdf: not a CDF file that can be read: not a CDF of version 3 (magic number "
              "0x6E6F7420, 0xCDF30001 expected)\n");
    EXPECT_EQ(withoutLeapLine(broken.err), "zuva-file: missing.cdf: not found\n");
    const ToolRun convert = run("imagcdf abc_20260314_pt1s_1.cdf");
    EXPECT_EQ(convert.status, 3);
    const ToolRun usage = run("imagcdf --check --gzip x.cdf");
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err,
              "usage: zuva-file imagcdf [--config PATH] [--interval second|minute] [--out DIR] [--gzip] FILE...\n"
              "       zuva-file imagcdf --check FILE...\n");
}

}  // namespace
}  // namespace zuva::products
