// The archive's ImagCDF day files: written when a station's next day begins, and
// again once late values for an ended day have settled.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "NetworkTempDir.h"
#include "network/ArchiveImagCdf.h"
#include "network/CollectorArchive.h"
#include "network/CollectorSettings.h"
#include "network/ImpfPayload.h"
#include "products/ImagCdfChecker.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"

namespace zuva::network {
namespace {

using products::Interval;
using testing::NetworkTempDir;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14T00:00:00

std::string payload(std::int64_t start, std::vector<double> x) {
    ImpfPayload p;
    p.interval = Interval::Second;
    p.start = start;
    p.x = x;
    p.y = std::vector<double>(x.size(), -2.0);
    p.z = std::vector<double>(x.size(), 40000.5);
    return p.compose(nullptr);
}

struct ArchiveImagCdfTest : ::testing::Test {
    ArchiveImagCdfTest() {
        archive.setWritten([this](const std::string& code, Interval interval, std::int64_t t) { cdf.written(code, interval, t); });
    }
    products::ImagCdfDay read(const std::string& name) {
        const auto leaps = products::cdf::LeapSecondTable::builtIn();
        return products::ImagCdfFormat::fromCdf(products::cdf::CdfReader::readFile(dir.file(name)), leaps);
    }
    NetworkTempDir dir;
    std::vector<std::string> log;
    std::int64_t now = kDay + 86400 + 100;
    CollectorArchive archive{dir.path().string(), [this](const std::string& l) { log.push_back(l); }};
    ArchiveImagCdf cdf{dir.path().string(), [this](const std::string& l) { log.push_back(l); }, [this] { return now; }};
};

TEST_F(ArchiveImagCdfTest, WritesADayWhenTheNextBeginsAndAgainWhenLateValuesHaveSettled) {
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 10, {1.5, 2.5})));
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc/abc_20260314_pt1s_1.cdf")));
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 86400, {3.5})));
    products::ImagCdfDay day = read("abc/abc_20260314_pt1s_1.cdf");
    EXPECT_EQ(day.elements, "XYZ");
    EXPECT_EQ(day.values[0][10], 1.5);
    EXPECT_EQ(day.values[2][11], 40000.5);
    EXPECT_TRUE(std::isnan(day.values[0][12]));
    EXPECT_EQ(cdf.filesWritten(), 1u);

    // Late values for the ended day: written once they have settled.
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 12, {4.5})));
    cdf.poll();
    EXPECT_EQ(cdf.filesWritten(), 1u);
    now += ArchiveImagCdf::kSettle;
    cdf.poll();
    EXPECT_EQ(cdf.filesWritten(), 2u);
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][12], 4.5);
    const auto leaps = products::cdf::LeapSecondTable::builtIn();
    // The station sent no position: ImagCDF's "not known" for it, a warning only.
    std::vector<std::string> lines;
    for (const auto& v : products::ImagCdfChecker::checkFile(dir.file("abc/abc_20260314_pt1s_1.cdf"), leaps))
        lines.push_back((v.warning ? "warning: " : "") + v.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"warning: Latitude is not known (99999.0)",
                                               "warning: Longitude is not known (99999.0)",
                                               "warning: Elevation is not known (99999.0)"}));
    for (const std::string& l : log) EXPECT_EQ(l.rfind("Leap seconds: ", 0), 0u) << l;
}

TEST_F(ArchiveImagCdfTest, FinishWritesLateValuesThatHaveNotSettled) {
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 10, {1.5})));
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 86400, {3.5})));
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 11, {7.0})));
    cdf.finish();
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][11], 7.0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc/abc_20260315_pt1s_1.cdf")));
}

TEST_F(ArchiveImagCdfTest, AfterARestartTheDayThatEndedWhileAwayIsMade) {
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 10, {1.5})));
    // A new collector (no ImagCDF file yet) whose first value is of the next day.
    ArchiveImagCdf restarted{dir.path().string(), [this](const std::string& l) { log.push_back(l); }, [this] { return now; }};
    restarted.written("abc", Interval::Second, kDay + 86400 + 5);
    EXPECT_EQ(restarted.filesWritten(), 1u);
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    // Once it is there and no newer than the archive's file, another start leaves it.
    ArchiveImagCdf again{dir.path().string(), [this](const std::string& l) { log.push_back(l); }, [this] { return now; }};
    again.written("abc", Interval::Second, kDay + 86400 + 6);
    EXPECT_EQ(again.filesWritten(), 0u);
}

TEST(CollectorSettingsImagCdf, ImagCdfAndItsCompressionAreSwitchedOnWithYes) {
    NetworkTempDir dir;
    std::vector<std::string> problems;
    testing::writeText(dir.file("c.ini"), "[Mqtt]\nHost=broker\nUsername=c1\n[Collector]\nImagCdf=yes\nImagCdfGzip=Yes\n");
    const auto on = CollectorSettings::read(settings::SettingsFile(dir.file("c.ini")), problems);
    EXPECT_TRUE(on.imagCdf);
    EXPECT_TRUE(on.imagCdfGzip);
    testing::writeText(dir.file("d.ini"), "[Mqtt]\nHost=broker\nUsername=c1\n[Collector]\nImagCdf=1\n");
    const auto off = CollectorSettings::read(settings::SettingsFile(dir.file("d.ini")), problems);
    EXPECT_FALSE(off.imagCdf);
    EXPECT_FALSE(off.imagCdfGzip);
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace zuva::network
