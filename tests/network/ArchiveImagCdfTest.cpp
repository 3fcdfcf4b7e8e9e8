// The archive's ImagCDF day files: written when a station's next day begins, and
// again once late values for an ended day have settled; on a worker thread, while the
// messages go on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetworkTempDir.h"
#include "fakes/HeldFileWriter.h"
#include "network/ArchiveImagCdf.h"
#include "network/CollectorArchive.h"
#include "network/CollectorSettings.h"
#include "network/ImpfPayload.h"
#include "products/ImagCdfChecker.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::network {
namespace {

using products::Interval;
using testing::NetworkTempDir;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14T00:00:00
constexpr std::chrono::milliseconds kWait{30000};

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
    ASSERT_TRUE(cdf.waitForFiles(kWait));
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
    ASSERT_TRUE(cdf.waitForFiles(kWait));
    EXPECT_EQ(cdf.filesWritten(), 1u);
    now += ArchiveImagCdf::kSettle;
    cdf.poll();
    ASSERT_TRUE(cdf.waitForFiles(kWait));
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
    ASSERT_TRUE(restarted.waitForFiles(kWait));
    EXPECT_EQ(restarted.filesWritten(), 1u);
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    // Once it is there and no newer than the archive's file, another start leaves it.
    ArchiveImagCdf again{dir.path().string(), [this](const std::string& l) { log.push_back(l); }, [this] { return now; }};
    again.written("abc", Interval::Second, kDay + 86400 + 6);
    ASSERT_TRUE(again.waitForFiles(kWait));
    EXPECT_EQ(again.filesWritten(), 0u);
}

TEST_F(ArchiveImagCdfTest, MessagesGoOnWhileADayIsWritten) {
    fakes::HeldFileWriter writer;
    ArchiveImagCdf held{dir.path().string(), [this](const std::string& l) { log.push_back(l); }, [this] { return now; },
                        false, [&writer](const std::string& p, std::string_view b) { return writer(p, b); }};
    archive.setWritten([&held](const std::string& code, Interval interval, std::int64_t t) { held.written(code, interval, t); });
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 10, {1.5})));
    ASSERT_TRUE(archive.message("impf/xyz/pt1s/1/xyzs", payload(kDay + 20, {2.5})));
    ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 86400, {3.5})));  // abc's day ends
    ASSERT_TRUE(writer.gate.awaitArrivals());
    // While abc's day is being written, the messages are taken: abc's next day, and
    // xyz's day that ends too (its file waits its turn).
    for (std::int64_t t = kDay + 86401; t < kDay + 86401 + 300; t += 2)
        ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(t, {4.0, 4.5})));
    ASSERT_TRUE(archive.message("impf/xyz/pt1s/1/xyzs", payload(kDay + 86400, {5.5})));
    held.poll();
    EXPECT_EQ(held.filesWritten(), 0u);
    EXPECT_EQ(archive.counts().values, 2u + 1u + 300u + 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("xyz/xyz_20260314_pt1s_1.cdf")));
    writer.gate.open();
    ASSERT_TRUE(held.waitForFiles(kWait));
    EXPECT_EQ(held.filesWritten(), 2u);
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    EXPECT_EQ(read("xyz/xyz_20260314_pt1s_1.cdf").values[0][20], 2.5);
    const auto threads = writer.seen();
    ASSERT_EQ(threads.size(), 2u);
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
    for (const std::string& l : log) EXPECT_EQ(l.rfind("Leap seconds: ", 0), 0u) << l;
}

TEST_F(ArchiveImagCdfTest, AStopThatCannotWaitSaysWhichDaysAreNotWrittenAndLeavesNoHalfFile) {
    fakes::HeldFileWriter writer;
    {
        ArchiveImagCdf held{dir.path().string(), [this](const std::string& l) { log.push_back(l); },
                            [this] { return now; }, false,
                            [&writer](const std::string& p, std::string_view b) { return writer(p, b); }};
        archive.setWritten(
            [&held](const std::string& code, Interval interval, std::int64_t t) { held.written(code, interval, t); });
        ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 10, {1.5})));
        ASSERT_TRUE(archive.message("impf/xyz/pt1s/1/xyzs", payload(kDay + 20, {2.5})));
        ASSERT_TRUE(archive.message("impf/abc/pt1s/1/xyzs", payload(kDay + 86400, {3.5})));
        ASSERT_TRUE(archive.message("impf/xyz/pt1s/1/xyzs", payload(kDay + 86400, {5.5})));
        ASSERT_TRUE(writer.gate.awaitArrivals());
        log.clear();
        held.finish(std::chrono::milliseconds(50));
        EXPECT_EQ(log, (std::vector<std::string>{
                           "ImagCDF files of abc for 2026-03-14 (one-second) not all written before the collector "
                           "stopped: it could wait no longer",
                           "ImagCDF files of xyz for 2026-03-14 (one-second) not all written before the collector "
                           "stopped: it could wait no longer"}));
        writer.gate.open();
        archive.setWritten(nullptr);
    }  // the end joins the worker: the file it was in goes out whole, xyz's is never begun
    EXPECT_EQ(read("abc/abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    EXPECT_FALSE(std::filesystem::exists(dir.file("xyz/xyz_20260314_pt1s_1.cdf")));
    EXPECT_EQ(writer.seen().size(), 1u);
    for (const char* station : {"abc", "xyz"})
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(station)))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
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
