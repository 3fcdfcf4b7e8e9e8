// zuva-file iaga run as a process: the names it prints, its messages and exit status.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProductsTestDir.h"
#include "ZuvTestFiles.h"
#include "ZuvaFileRun.h"
#include "products/IagaFormat.h"

namespace zuva::products {
namespace {

using testing::ToolRun;
using testing::readText;
using testing::writeText;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

class ZuvaFileIaga : public testing::ZuvaFileRunner {};

double field(double t) { return 1000.0 + 5.0 * std::sin((t - kDay) / 50.0); }

TEST_F(ZuvaFileIaga, ConvertsIntoTheCurrentDirectoryOrTheOutputDirectoryAndPrintsTheNames) {
    testing::writeZuv(dir.file("20260314120000.zuv"), kDay + 43200, 16, 200, field);
    writeText(dir.file("zuva.ini"), "[Station]\nIagaCode=abc\nDataType=quasi-definitive\nLongitude=500\n");
    const ToolRun here = run("iaga --config zuva.ini 20260314120000.zuv");
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out, "./abc20260314qsec.sec\n./abc20260314qmin.min\n");
    EXPECT_EQ(here.err, "zuva-file: zuva.ini: Station setting Longitude=500 not taken: a number from 0 to 360 is needed\n");

    std::filesystem::create_directory(dir.file("out"));
    const ToolRun minutes = run("iaga --config zuva.ini --interval minute --out out 20260314120000.zuv");
    EXPECT_EQ(minutes.status, 0) << minutes.err;
    EXPECT_EQ(minutes.out, "out/abc20260314qmin.min\n");
    EXPECT_EQ(readText(dir.file("out/abc20260314qmin.min")), readText(dir.file("abc20260314qmin.min")));

    const ToolRun check = run("iaga --check abc20260314qsec.sec out/abc20260314qmin.min");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "abc20260314qsec.sec: ok\nout/abc20260314qmin.min: ok\n");
}

TEST_F(ZuvaFileIaga, CheckReportsEachViolationWithItsLineAndFails) {
    IagaHeader h;
    h.iagaCode = "ABC";
    h.intervalType = IagaFormat::intervalTypeText(Interval::Minute);
    std::string text = IagaFormat::headerText(h) + IagaFormat::dataRecord({kDay, 1, 2, 3}) +
                       IagaFormat::dataRecord({kDay + 120, 1, 2, 3});
    writeText(dir.file("abc20260314vmin.min"), text);
    const ToolRun r = run("iaga --check abc20260314vmin.min missing.min");
    EXPECT_EQ(r.status, 1);  // a file missing outweighs a violation
    EXPECT_EQ(r.out, "abc20260314vmin.min: line 15: time stamp is 120 s after the one before, not 60 s\n");
    EXPECT_EQ(r.err, "zuva-file: missing.min: not found\n");
    EXPECT_EQ(run("iaga --check abc20260314vmin.min").status, 3);
}

struct BadCall {
    const char* name;
    std::string args;
    int status;
    std::string err;
};

// Readable in the test output.
void PrintTo(const BadCall& c, std::ostream* out) {
    *out << c.name << " (zuva-file " << c.args << ")";
}

class ZuvaFileIagaRefuses : public ZuvaFileIaga, public ::testing::WithParamInterface<BadCall> {};

TEST_P(ZuvaFileIagaRefuses, WithAMessageAndItsStatus) {
    testing::writeZuv(dir.file("a.zuv"), kDay, 1, 20, field);
    writeText(dir.file("junk.txt"), "junk\n");
    const ToolRun r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(r.out, "");
}

const std::string kUsage =
    "usage: zuva-file iaga [--config PATH] [--interval second|minute] [--out DIR] FILE...\n"
    "       zuva-file iaga --check FILE...\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZuvaFileIagaRefuses,
    ::testing::Values(
        BadCall{"NoFiles", "iaga", 2, kUsage},
        BadCall{"BadInterval", "iaga --interval hour a.zuv", 2, kUsage},
        BadCall{"UnknownOption", "iaga --fast a.zuv", 2, kUsage},
        BadCall{"NoCode", "iaga a.zuv", 3,
                "zuva-file: no IAGA code: give --config with a settings file whose section \"Station\" sets IagaCode\n"},
        BadCall{"MissingConfig", "iaga --config none.ini a.zuv", 1, "zuva-file: none.ini: not found\n"},
        BadCall{"MissingInput", "iaga nothing.zuv", 1, "zuva-file: nothing.zuv: not found\n"},
        BadCall{"Junk", "iaga junk.txt", 3,
                "zuva-file: junk.txt: neither a data file (no <zuva_header> line) nor IAGA-2002 (line 1: neither a "
                "header record (label from "
                "column 2, value from column 25) nor the column header)\n"}),
    [](const ::testing::TestParamInfo<BadCall>& p) { return std::string(p.param.name); });

// A data file that info and export read is converted, or refused with the reason.
TEST_F(ZuvaFileIaga, ADataFileIsConvertedOrRefusedWithWhatIsWrongWithIt) {
    testing::writeZuv(dir.file("a.zuv"), kDay, 1, 20, field);
    const std::string whole = readText(dir.file("a.zuv"));
    const std::size_t end = whole.find("</zuva_header>");
    ASSERT_NE(end, std::string::npos);
    writeText(dir.file("zuva.ini"), "[Station]\nIagaCode=abc\n");

    // A header longer than 64 KiB (once taken for no data file at all).
    std::string longHeader = whole.substr(0, end);
    for (int i = 0; i < 2000; ++i) longHeader += "\t<!-- a comment line of some length, kept by the header -->\r\n";
    longHeader += whole.substr(end);
    writeText(dir.file("long.zuv"), longHeader);
    const ToolRun converted = run("iaga --config zuva.ini long.zuv");
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out, "./abc20260314vsec.sec\n./abc20260314vmin.min\n");

    // Without its date lines.
    std::string noDate;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t eol = whole.find('\n', at);
        const std::string line = whole.substr(at, eol == std::string::npos ? std::string::npos : eol + 1 - at);
        at = eol == std::string::npos ? whole.size() : eol + 1;
        if (line.find("<year>") == std::string::npos && line.find("<month>") == std::string::npos &&
            line.find("<day>") == std::string::npos) {
            noDate += line;
        }
    }
    writeText(dir.file("nodate.zuv"), noDate);
    ToolRun r = run("iaga --config zuva.ini nodate.zuv");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "zuva-file: nodate.zuv: data file not converted: its header has no valid date (year 0, month 0, "
                     "day 0)\n");

    // Cut inside the header.
    writeText(dir.file("cut.zuv"), whole.substr(0, end - 20));
    r = run("iaga --config zuva.ini cut.zuv");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "zuva-file: cut.zuv: data file not converted: header ends without </zuva_header> at byte " +
                         std::to_string(end - 20) + "\n");
}

}  // namespace
}  // namespace zuva::products
