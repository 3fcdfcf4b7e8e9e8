// The recorder's ImagCDF day files: written when the next day begins (on the worker
// thread, while the seconds go on) and at the end of a run, continued from an earlier
// run of the same day, and kept until a refused write succeeds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ProductsTestDir.h"
#include "fakes/FailingFileSystem.h"
#include "fakes/HeldFileWriter.h"
#include "fakes/RecordingLog.h"
#include "products/ImagCdfChecker.h"
#include "products/ImagCdfDayFiles.h"
#include "products/ImagCdfFormat.h"
#include "products/IagaProducts.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/JcdfList.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::products {
namespace {

using testing::ProductsTestDir;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC
constexpr std::chrono::milliseconds kWait{30000};

class ImagCdfDayFilesTest : public ::testing::Test {
protected:
    settings::StationSettings station() const {
        settings::StationSettings s;
        s.iagaCode = "ABC";
        s.name = "Abc";
        s.institute = "Institute";
        s.latitude = 48.0;
        s.longitude = 11.0;
        s.elevation = 500.0;
        return s;
    }
    std::unique_ptr<ImagCdfDayFiles> files(const std::string& directory, ImagCdfDayFiles::Replace replace = nullptr) {
        return std::make_unique<ImagCdfDayFiles>(
            ImagCdfDayFiles::Services{log, nullptr, [] { return kDay + 2 * 86400; }, std::move(replace)}, station(),
            directory, leaps);
    }
    ImagCdfDay read(const std::string& name) {
        return ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(dir.file(name)), leaps);
    }
    static FieldValue value(std::int64_t t, double x) { return {t, x, -x, 2 * x}; }

    ProductsTestDir dir;
    fakes::RecordingLog log;
    cdf::LeapSecondTable leaps = cdf::LeapSecondTable::builtIn();
};

TEST_F(ImagCdfDayFilesTest, WritesTheWholeDayWhenTheNextBeginsAndTheDaySoFarAtTheEnd) {
    auto f = files(dir.path());
    f->valueReady(Interval::Second, value(kDay + 10, 1.5));
    f->valueReady(Interval::Second, value(kDay + 86399, 2.5));
    f->valueReady(Interval::Minute, value(kDay + 120, 3.5));
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc_20260314_pt1s_1.cdf")));
    f->valueReady(Interval::Second, value(kDay + 86400, 4.5));  // the next day begins
    ASSERT_TRUE(f->waitForWrites(kWait));
    const ImagCdfDay sec = read("abc_20260314_pt1s_1.cdf");
    ASSERT_EQ(sec.values.size(), 3u);
    EXPECT_EQ(sec.elements, "XYZ");
    EXPECT_EQ(sec.values[0][10], 1.5);
    EXPECT_EQ(sec.values[1][86399], -2.5);
    EXPECT_TRUE(std::isnan(sec.values[2][11]));
    EXPECT_EQ(read("abc_20260314_pt1m_1.cdf").values[2][2], 7.0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc_20260315_pt1s_1.cdf")));
    f->flush();  // the end of the run: the day so far
    const ImagCdfDay next = read("abc_20260315_pt1s_1.cdf");
    EXPECT_EQ(next.values[0][0], 4.5);
    EXPECT_TRUE(std::isnan(next.values[0][1]));
    EXPECT_TRUE(std::filesystem::exists(dir.file("abc_20260315_pt1m_1.cdf")));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    for (const char* name : {"abc_20260314_pt1s_1.cdf", "abc_20260315_pt1m_1.cdf"})
        EXPECT_TRUE(ImagCdfChecker::checkFile(dir.file(name), leaps).empty()) << name;
    const auto listing = cdf::testing::jcdfList(dir.file("abc_20260314_pt1m_1.cdf"));
    EXPECT_EQ(listing.status, 0) << listing.err;
    // Nothing but the four files: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 4);
}

TEST_F(ImagCdfDayFilesTest, ARunLaterTheSameDayKeepsTheEarlierRunsValues) {
    auto first = files(dir.path());
    first->valueReady(Interval::Second, value(kDay + 100, 1.0));
    first->flush();
    first.reset();
    auto second = files(dir.path());
    second->valueReady(Interval::Second, value(kDay + 100, NAN));  // the second run knows nothing of 00:01:40
    second->valueReady(Interval::Second, value(kDay + 200, 2.0));
    second->flush();
    const ImagCdfDay sec = read("abc_20260314_pt1s_1.cdf");
    EXPECT_EQ(sec.values[0][100], 1.0);
    EXPECT_EQ(sec.values[0][200], 2.0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "ImagCDF file " + dir.file("abc_20260314_pt1s_1.cdf") + " continued with the values it holds",
                             "ImagCDF file " + dir.file("abc_20260314_pt1m_1.cdf") + " continued with the values it holds"}));
}

TEST_F(ImagCdfDayFilesTest, AFileOfAnotherStationIsMovedAside) {
    testing::writeText(dir.file("abc_20260314_pt1s_1.cdf"), "not ImagCDF");
    auto f = files(dir.path());
    f->valueReady(Interval::Second, value(kDay, 1.0));
    f->flush();
    EXPECT_EQ(testing::readText(dir.file("abc_20260314_pt1s_1.cdf.old")), "not ImagCDF");
    EXPECT_EQ(read("abc_20260314_pt1s_1.cdf").values[0][0], 1.0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "ImagCDF file " + dir.file("abc_20260314_pt1s_1.cdf") +
                                " does not fit this station's data (it is not ImagCDF (not a CDF of version 3 (magic "
                                "number 0x6E6F7420, 0xCDF30001 expected))); moved to " +
                                dir.file("abc_20260314_pt1s_1.cdf.old"));
}

TEST_F(ImagCdfDayFilesTest, KeepsADayThatCannotBeWrittenAndWritesItWhenItCan) {
    const std::string missing = dir.file("later");
    auto f = files(missing);
    f->valueReady(Interval::Second, value(kDay + 5, 1.0));
    f->valueReady(Interval::Second, value(kDay + 86400, 2.0));  // day one ends; its directory is not there
    ASSERT_TRUE(f->waitForWrites(kWait));
    EXPECT_EQ(f->waitingDays(), 1u);
    f->valueReady(Interval::Minute, value(kDay + 86400, 2.0));
    ASSERT_TRUE(f->waitForWrites(kWait));
    ASSERT_EQ(log.lines.size(), 1u);  // reported once
    EXPECT_EQ(log.lines[0], "ImagCDF file " + missing +
                                "/abc_20260314_pt1s_1.cdf: cannot be written (No such file or directory); the day's "
                                "values are kept and tried again");
    EXPECT_EQ(log.severities[0], recording::Severity::Error);
    std::filesystem::create_directory(missing);
    f->valueReady(Interval::Minute, value(kDay + 86460, 2.0));
    ASSERT_TRUE(f->waitForWrites(kWait));
    EXPECT_EQ(f->waitingDays(), 0u);
    EXPECT_EQ(ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(missing + "/abc_20260314_pt1s_1.cdf"), leaps).values[0][5], 1.0);
    EXPECT_EQ(log.lines.back(), "ImagCDF files of " + missing + "/abc_20260314_pt1s_1.cdf written again");
}

TEST_F(ImagCdfDayFilesTest, TheSecondsGoOnWhileADayIsWrittenAndTheOutcomeIsLoggedOnTheCallersThread) {
    fakes::HeldFileWriter writer;
    auto f = files(dir.path(), [&writer](const std::string& p, std::string_view b) { return writer(p, b); });
    f->valueReady(Interval::Second, value(kDay + 10, 1.5));
    f->valueReady(Interval::Second, value(kDay + 86400, 4.5));  // day one ends: handed to the worker
    ASSERT_TRUE(writer.gate.awaitArrivals());
    // While the worker is held in the middle of day one, the next day's seconds are
    // taken, and a one-minute value that trails the day's end too.
    for (std::int64_t t = kDay + 86401; t < kDay + 86400 + 600; ++t) f->valueReady(Interval::Second, value(t, 5.0));
    f->valueReady(Interval::Minute, value(kDay + 86340, 6.5));
    f->poll();
    EXPECT_EQ(f->waitingDays(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc_20260314_pt1m_1.cdf")));
    writer.gate.open();
    ASSERT_TRUE(f->waitForWrites(kWait));
    // The trailing value had the day written again once the first write was answered.
    f->poll();
    ASSERT_TRUE(f->waitForWrites(kWait));
    EXPECT_EQ(f->waitingDays(), 0u);
    EXPECT_EQ(read("abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    EXPECT_EQ(read("abc_20260314_pt1m_1.cdf").values[0][1439], 6.5);
    EXPECT_FALSE(std::filesystem::exists(dir.file("abc_20260315_pt1s_1.cdf")));  // the current day waits
    const auto threads = writer.seen();
    ASSERT_EQ(threads.size(), 4u);  // two files, twice
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A log that notes the thread each line comes on.
struct ThreadLog final : recording::LogSink {
    void addlogfile(const std::string& message, recording::Severity severity) override {
        lines.push_back(message);
        severities.push_back(severity);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> lines;
    std::vector<recording::Severity> severities;
    std::vector<std::thread::id> threads;
};

TEST_F(ImagCdfDayFilesTest, AFailedWriteIsLoggedOnTheCallersThreadWhenItPolls) {
    ThreadLog threadLog;
    std::atomic<int> calls{0};
    ImagCdfDayFiles f({threadLog, nullptr, [] { return kDay + 86400; },
                       [&calls](const std::string&, std::string_view) {
                           ++calls;
                           return ENOSPC;
                       }},
                      station(), dir.path(), leaps);
    f.valueReady(Interval::Second, value(kDay + 10, 1.5));
    f.valueReady(Interval::Second, value(kDay + 86400, 4.5));
    for (int i = 0; i < 30000 && calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(calls.load(), 1);
    ASSERT_TRUE(f.waitForWrites(kWait));
    ASSERT_EQ(threadLog.lines, (std::vector<std::string>{
                                   "ImagCDF file " + dir.file("abc_20260314_pt1s_1.cdf") +
                                   ": cannot be written (No space left on device); the day's values are kept and tried again"}));
    EXPECT_EQ(threadLog.severities[0], recording::Severity::Error);
    EXPECT_EQ(threadLog.threads[0], std::this_thread::get_id());
    EXPECT_EQ(f.waitingDays(), 1u);
}

TEST_F(ImagCdfDayFilesTest, TheEndWaitsForTheDayBeingWrittenAndWritesTheDaySoFar) {
    fakes::HeldFileWriter writer;
    auto f = files(dir.path(), [&writer](const std::string& p, std::string_view b) { return writer(p, b); });
    f->valueReady(Interval::Second, value(kDay + 10, 1.5));
    f->valueReady(Interval::Second, value(kDay + 86400, 4.5));
    ASSERT_TRUE(writer.gate.awaitArrivals());
    // The end comes while day one is being written; the gate opens while it waits.
    std::thread opener([&writer] { writer.gate.open(); });
    f->flush(kWait);
    opener.join();
    EXPECT_EQ(read("abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    EXPECT_EQ(read("abc_20260314_pt1m_1.cdf").values.size(), 3u);
    EXPECT_EQ(read("abc_20260315_pt1s_1.cdf").values[0][0], 4.5);
    EXPECT_TRUE(std::filesystem::exists(dir.file("abc_20260315_pt1m_1.cdf")));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ImagCdfDayFilesTest, AnEndThatCannotWaitLogsTheDaysAndLeavesNoHalfFile) {
    fakes::HeldFileWriter writer;
    {
        auto f = files(dir.path(), [&writer](const std::string& p, std::string_view b) { return writer(p, b); });
        f->valueReady(Interval::Second, value(kDay + 10, 1.5));
        f->valueReady(Interval::Second, value(kDay + 86400, 4.5));
        ASSERT_TRUE(writer.gate.awaitArrivals());
        f->flush(std::chrono::milliseconds(50));  // held beyond the limit
        const std::string tail = "; make them from the day's data files with zuva-file imagcdf";
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "ImagCDF files of " + dir.file("abc_20260314_pt1s_1.cdf") +
                                     ": not all written before the program ended (still being written when the shut-down could wait no longer)" + tail,
                                 "ImagCDF files of " + dir.file("abc_20260315_pt1s_1.cdf") +
                                     ": not all written before the program ended (still being written when the shut-down could wait no longer)" + tail}));
        EXPECT_EQ(log.severities, (std::vector<recording::Severity>{recording::Severity::Error, recording::Severity::Error}));
        writer.gate.open();
    }  // the end joins the worker: the file it was in goes out whole, nothing after it begins
    EXPECT_EQ(read("abc_20260314_pt1s_1.cdf").values[0][10], 1.5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(writer.seen().size(), 1u);
}

TEST(IagaProductsImagCdf, TheRecorderWritesTheDaySoFarWhenItEnds) {
    ProductsTestDir dir;
    fakes::FailingFileSystem fs;
    fakes::RecordingLog log;
    settings::StationSettings station;
    station.iagaCode = "ABC";
    station.imagCdfOutput = true;
    station.imagCdfGzip = true;
    {
        IagaProducts products({fs, log, nullptr, [] { return kDay + 86400; }}, station);
        EXPECT_TRUE(products.writesImagCdf());
        EXPECT_FALSE(products.writesFiles());
        products.setOutputDirectory(dir.path());
        FieldValue v{kDay + 3600, 10.0, 20.0, 30.0};
        products.chain().addSecondValue(v);
    }
    const std::string path = dir.file("abc_20260314_pt1s_1.cdf");
    const std::string bytes = testing::readText(path);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\xCC\xCC\x00\x01", 4));
    const cdf::LeapSecondTable leaps = cdf::LeapSecondTable::builtIn();
    EXPECT_EQ(ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(path), leaps).values[2][3600], 30.0);
    for (const std::string& line : log.lines) EXPECT_EQ(line.rfind("Leap seconds: ", 0), 0u) << line;
}

}  // namespace
}  // namespace zuva::products
