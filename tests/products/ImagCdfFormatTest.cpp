// ImagCDF files of a day: their attributes and series as written, read back by our
// reader and by jcdf, the time-stamp variables either way, and the check's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ImagCdfTestSupport.h"
#include "ProductsTestDir.h"
#include "products/ImagCdfChecker.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfWriter.h"
#include "products/cdf/JcdfList.h"
#include "products/cdf/Tt2000.h"

namespace zuva::products {
namespace {

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

cdf::LeapSecondTable leaps() { return cdf::LeapSecondTable::builtIn(); }

// A minute day of H, D, Z and F with a few missing values.
ImagCdfDay minuteDay() {
    ImagCdfDay d;
    d.iagaCode = "ABC";
    d.interval = Interval::Minute;
    d.day = kDay;
    d.elements = "HDZF";
    d.values.assign(4, std::vector<double>(1440));
    for (std::size_t k = 0; k < 1440; ++k) {
        d.values[0][k] = 20000.0 + static_cast<double>(k) * 0.125;
        d.values[1][k] = 2.5 + static_cast<double>(k) / 1440.0;
        d.values[2][k] = -43000.0 + std::sin(static_cast<double>(k) / 100.0);
        d.values[3][k] = 47000.1;
    }
    d.values[0][5] = NAN;
    d.values[3][1439] = NAN;
    d.metadata.observatoryName = "Abc Observatory";
    d.metadata.institution = "Institute of Abc";
    d.metadata.latitude = 48.125;
    d.metadata.longitude = 11.5;
    d.metadata.elevation = 520.0;
    d.metadata.publicationLevel = 2;
    d.metadata.publicationDate = kDay + 86400 + 3600;
    d.metadata.vectorSensOrient = "HDZ";
    d.metadata.termsOfUse = "CC-BY 4.0";
    return d;
}

TEST(ImagCdfFormat, NamesFilesAsImagCdf13InLowerCase) {
    EXPECT_EQ(ImagCdfFormat::fileName("ABC", kDay + 500, Interval::Second, 1), "abc_20260314_pt1s_1.cdf");
    EXPECT_EQ(ImagCdfFormat::fileName("ABC", kDay, Interval::Minute, 4), "abc_20260314_pt1m_4.cdf");
    EXPECT_EQ(ImagCdfFormat::publicationLevel("quasi-definitive"), 3);
    EXPECT_EQ(ImagCdfFormat::publicationLevel("variation"), 1);
}

TEST(ImagCdfFormat, JcdfReadsEveryAttributeAndValueOfADayFilePlainAndCompressed) {
    testing::ProductsTestDir dir;
    const ImagCdfDay day = minuteDay();
    for (const auto compression : {cdf::CdfWriter::Compression::None, cdf::CdfWriter::Compression::GzipFile}) {
        const std::string path = dir.file("abc_20260314_pt1m_2.cdf");
        std::ofstream(path, std::ios::binary) << cdf::CdfWriter::bytes(ImagCdfFormat::toCdf(day, leaps()), compression);
        const auto listing = cdf::testing::jcdfList(path);
        ASSERT_EQ(listing.status, 0) << listing.err;
        const testing::JcdfContent c = testing::parseJcdf(listing.out);
        const std::map<std::string, std::vector<std::string>> globals = {
            {"FormatDescription", {"INTERMAGNET CDF Format"}},
            {"FormatVersion", {"1.3"}},
            {"Title", {"Geomagnetic time series data"}},
            {"IagaCode", {"ABC"}},
            {"ElementsRecorded", {"HDZF"}},
            {"PublicationLevel", {"2"}},
            {"PublicationDate", {"2026-03-15T01:00:00.000000000"}},
            {"ObservatoryName", {"Abc Observatory"}},
            {"Latitude", {"48.125"}},
            {"Longitude", {"11.5"}},
            {"Elevation", {"520.0"}},
            {"Institution", {"Institute of Abc"}},
            {"VectorSensOrient", {"HDZ"}},
            {"StandardLevel", {"None"}},
            {"Source", {"institute"}},
            {"TermsOfUse", {"CC-BY 4.0"}}};
        EXPECT_EQ(c.globals, globals);
        EXPECT_EQ(c.variableOrder, (std::vector<std::string>{"GeomagneticFieldH", "GeomagneticFieldD", "GeomagneticFieldZ",
                                                              "GeomagneticFieldF", "DataTimes"}));
        const std::map<std::string, std::string> d = {{"FIELDNAM", "Geomagnetic Field Element D"},
                                                      {"UNITS", "Degrees of arc"},
                                                      {"FILLVAL", "99999.0"},
                                                      {"VALIDMIN", "-360.0"},
                                                      {"VALIDMAX", "360.0"},
                                                      {"DEPEND_0", "DataTimes"},
                                                      {"DISPLAY_TYPE", "time_series"},
                                                      {"LABLAXIS", "D"}};
        EXPECT_EQ(c.variableAttributes.at("GeomagneticFieldD"), d);
        EXPECT_EQ(c.variableAttributes.at("GeomagneticFieldF").at("VALIDMIN"), "0.0");
        EXPECT_EQ(c.variableAttributes.count("DataTimes"), 0u);
        // Every value as jcdf printed it is the double written, FILLVAL for a missing one.
        for (std::size_t e = 0; e < 4; ++e) {
            const auto& printed = c.values.at(std::string("GeomagneticField") + day.elements[e]);
            ASSERT_EQ(printed.size(), 1440u);
            for (std::size_t k = 0; k < 1440; ++k) {
                const double expected = std::isnan(day.values[e][k]) ? 99999.0 : day.values[e][k];
                ASSERT_EQ(std::strtod(printed[k].c_str(), nullptr), expected) << day.elements[e] << " " << k;
            }
        }
        const auto& times = c.values.at("DataTimes");
        ASSERT_EQ(times.size(), 1440u);
        EXPECT_EQ(times[0], "2026-03-14T00:00:00.000000000");
        EXPECT_EQ(times[61], "2026-03-14T01:01:00.000000000");
        EXPECT_EQ(times[1439], "2026-03-14T23:59:00.000000000");
    }
}

TEST(ImagCdfFormat, ReadsBackWhatItWrote) {
    const ImagCdfDay day = minuteDay();
    const ImagCdfDay back = ImagCdfFormat::fromCdf(ImagCdfFormat::toCdf(day, leaps()), leaps());
    EXPECT_EQ(back.iagaCode, "ABC");
    EXPECT_EQ(back.interval, Interval::Minute);
    EXPECT_EQ(back.day, kDay);
    EXPECT_EQ(back.elements, "HDZF");
    ASSERT_EQ(back.values.size(), 4u);
    for (std::size_t e = 0; e < 4; ++e)
        for (std::size_t k = 0; k < 1440; ++k) {
            if (std::isnan(day.values[e][k])) EXPECT_TRUE(std::isnan(back.values[e][k]));
            else EXPECT_EQ(back.values[e][k], day.values[e][k]);
        }
    EXPECT_EQ(back.metadata.publicationLevel, 2);
    EXPECT_EQ(back.metadata.publicationDate, kDay + 90000);
    EXPECT_EQ(back.metadata.latitude, 48.125);
    EXPECT_EQ(back.metadata.elevation, 520.0);
}

// The same day with the vector and the scalar series on time variables of their own.
cdf::CdfFile withVectorAndScalarTimes() {
    cdf::CdfFile f = ImagCdfFormat::toCdf(minuteDay(), leaps());
    const int times = f.variableNumber("DataTimes");
    f.variables[static_cast<std::size_t>(times)].name = "GeomagneticVectorTimes";
    cdf::CdfVariable scalar = f.variables[static_cast<std::size_t>(times)];
    scalar.name = "GeomagneticScalarTimes";
    f.variables.push_back(scalar);
    for (cdf::CdfAttribute& a : f.attributes) {
        if (a.name != "DEPEND_0") continue;
        for (auto& [n, v] : a.variableEntries) v.text = n == 3 ? "GeomagneticScalarTimes" : "GeomagneticVectorTimes";
    }
    return f;
}

TEST(ImagCdfFormat, TakesVectorAndScalarTimesAsWellAsDataTimes) {
    const ImagCdfDay back = ImagCdfFormat::fromCdf(withVectorAndScalarTimes(), leaps());
    EXPECT_EQ(back.elements, "HDZF");
    EXPECT_EQ(back.values[3][0], 47000.1);
    EXPECT_TRUE(ImagCdfChecker::check(withVectorAndScalarTimes(), "abc_20260314_pt1m_2.cdf", leaps()).empty());
}

std::vector<std::string> lines(const std::vector<ImagCdfViolation>& v) {
    std::vector<std::string> out;
    for (const auto& x : v) out.push_back((x.warning ? "warning: " : "") + x.message);
    return out;
}

TEST(ImagCdfChecker, PassesAGoodFileAndNamesEachBrokenRule) {
    const cdf::CdfFile good = ImagCdfFormat::toCdf(minuteDay(), leaps());
    EXPECT_EQ(lines(ImagCdfChecker::check(good, "abc_20260314_pt1m_2.cdf", leaps())), std::vector<std::string>{});

    cdf::CdfFile bad = good;
    for (cdf::CdfAttribute& a : bad.attributes) {
        if (a.name == "Title") a.entries[0].text = "Some data";
        if (a.name == "PublicationLevel") a.entries[0].text = "5";
        if (a.name == "FIELDNAM") a.variableEntries.erase(0);
        if (a.name == "UNITS") a.variableEntries[1].text = "deg";
        if (a.name == "VALIDMAX") a.variableEntries[2].reals[0] = 100000.0;
    }
    bad.attributes.erase(bad.attributes.begin() + 10);  // Elevation
    auto& times = bad.variables[4].integers;
    times[100] += 60000000000;  // a time stamp one minute late
    bad.variables[3].reals.pop_back();  // F one record short
    EXPECT_EQ(lines(ImagCdfChecker::check(bad, "abd_20260315_pt1s_2.cdf", leaps())),
              (std::vector<std::string>{
                  "Title is not \"Geomagnetic time series data\"",
                  "PublicationLevel \"5\" is not one of \"1\", \"2\", \"3\", \"4\"",
                  "global attribute Elevation is missing",
                  "GeomagneticFieldH: variable attribute FIELDNAM is missing",
                  "DataTimes is not a regular series (record 100)",
                  "GeomagneticFieldD: UNITS \"deg\" is not \"nT\", \"Degrees of arc\" or \"Celsius\"",
                  "GeomagneticFieldZ: FILLVAL lies between VALIDMIN and VALIDMAX",
                  "GeomagneticFieldF has 1439 records, its time stamps DataTimes 1440",
                  "file name \"abd_20260315_pt1s_2.cdf\" does not begin with the IagaCode abc",
                  "file name \"abd_20260315_pt1s_2.cdf\" does not end with the PublicationLevel 5",
                  "file name \"abd_20260315_pt1s_2.cdf\" does not name the day of its first time stamp, 20260314",
                  "file name \"abd_20260315_pt1s_2.cdf\" names another interval than the time stamps' step of 60 s"}));
}

TEST(ImagCdfChecker, AVariometersUvwIsAWarningOnly) {
    ImagCdfDay d = minuteDay();
    d.elements = "UVW";
    d.values.pop_back();
    d.metadata.latitude.reset();
    d.metadata.elevation.reset();
    const auto v = lines(ImagCdfChecker::check(ImagCdfFormat::toCdf(d, leaps()), "abc_20260314_pt1m_2.cdf", leaps()));
    EXPECT_EQ(v, (std::vector<std::string>{
                     "warning: Latitude is not known (99999.0)", "warning: Elevation is not known (99999.0)",
                     "warning: ElementsRecorded \"UVW\" holds no vector orientation ImagCDF names (XYZ, HDZ, DIF, HEZ)"}));
}

}  // namespace
}  // namespace zuva::products
