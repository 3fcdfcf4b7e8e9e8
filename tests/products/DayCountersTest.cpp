// The counters of the day kept across restarts: what a restart, a kill or a day that
// ended while the program was not running leave of them, and their state file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <string>

#include "DaySecond.h"
#include "acquisition/CompletedSecond.h"
#include "fakes/RecordingLog.h"
#include "products/DailyReportBuilder.h"
#include "products/DayCounters.h"
#include "products/DayCountersFile.h"
#include "recording/DataFileWriter.h"
#include "recording/UtcCalendar.h"
#include "support/FileText.h"

namespace zuva::products {
namespace {

namespace fs = std::filesystem;

using support::readFile;

class DayCountersRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zuva-day-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    DailyReportBuilder::Sources sources() {
        return {[this] { return stream; }, {}, [this] { return dir.string(); }, (dir / DayCountersFile::kFileName).string(),
                1.0};
    }
    acquisition::CompletedSecond second(acquisition::FrameDate date, int s, std::uint32_t filled = 0) {
        return testing::daySecond(date, s, 4, filled, record_);
    }

    fs::path dir;
    acquisition::StreamCounters stream;
    fakes::RecordingLog log;
    recording::SecondRecord record_;
};

// Recording from 10:00:00 for 100 s, a port loss, the program killed; started again
// 30 s later, it goes on with the day's counts: the seconds it was not running are
// missing, nothing else is lost or counted twice.
TEST_F(DayCountersRun, ARestartGoesOnWithTheDaysCountsAndCountsTheTimeAwayAsMissing) {
    const acquisition::FrameDate day{2026, 3, 14};
    const int t0 = 10 * 3600;
    {
        DailyReportBuilder builder(log, sources());
        for (int s = 0; s < 100; ++s) {
            if (s == 50) stream.frameErrors = 4;
            builder.secondCompleted(second(day, t0 + s, s == 7 ? 12 : 0));
        }
        builder.portLost();
        // No shut-down: the builder is simply gone, as after a kill.
    }
    stream = {};  // a new process counts its stream from 0
    DailyReportBuilder builder(log, sources());
    ASSERT_TRUE(builder.counts().has_value());
    EXPECT_EQ(builder.counts()->secondsRecorded, 100u);
    for (int s = 130; s < 200; ++s) {
        if (s == 150) stream.frameErrors = 2;
        builder.secondCompleted(second(day, t0 + s));
    }
    const DayCounters& c = *builder.counts();
    EXPECT_EQ(c.periodStart, t0);
    EXPECT_EQ(c.secondsRecorded, 170u);
    EXPECT_EQ(c.secondsMissing(), 30u);
    EXPECT_EQ(c.samplesFilled, 12u);
    EXPECT_EQ(c.secondsFilled, 1u);
    EXPECT_EQ(c.frameErrors, 6u);
    EXPECT_EQ(c.portLosses, 1u);
    EXPECT_EQ(c.gaps, (std::vector<ReportGap>{{t0 + 100, 30}}));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The program was not running at midnight: started the next morning, its first second
// reports the day held in the file, and the new day begins at 00:00, the hours before
// the start missing.
TEST_F(DayCountersRun, ADayThatEndedWhileTheProgramWasStoppedIsReportedAtTheNextStart) {
    {
        DailyReportBuilder builder(log, sources());
        for (int s = 86000; s < 86100; ++s) builder.secondCompleted(second({2026, 3, 14}, s));
    }
    DailyReportBuilder builder(log, sources());
    builder.secondCompleted(second({2026, 3, 15}, 3600));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Daily report 2026-03-14: 100 of 400 s recorded (25.000 %), 1 gaps, 0 s with filled "
                            "samples, 0 frame errors, 0 port losses, 0 backlog events; " +
                                (dir / "20260314-report.txt").string());
    EXPECT_TRUE(fs::exists(dir / "20260314-report.json"));
    EXPECT_EQ(builder.counts()->periodStart, 0);
    EXPECT_EQ(builder.counts()->secondsMissing(), 3600u);
    // Days later, the period begins with the first second again.
    builder.secondCompleted(second({2026, 3, 18}, 7200));
    EXPECT_EQ(builder.counts()->periodStart, 7200);
    EXPECT_EQ(builder.counts()->secondsMissing(), 0u);
}

TEST_F(DayCountersRun, AStateFileThatCannotBeReadIsSaidAndTheCountsBeginAgain) {
    std::ofstream(dir / DayCountersFile::kFileName) << "zuva-day-counters 1\ndate 2026-03-14\nsecondsRecorded many\n";
    DailyReportBuilder builder(log, sources());
    EXPECT_FALSE(builder.counts().has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Day counters in " + (dir / DayCountersFile::kFileName).string() +
                                " not taken (line 3 \"secondsRecorded many\" cannot be read); the day's counts begin "
                                "again with the next second");
    EXPECT_EQ(log.severities[0], recording::Severity::Warning);
    builder.secondCompleted(second({2026, 3, 14}, 100));
    EXPECT_EQ(builder.counts()->secondsRecorded, 1u);
}

TEST(DayCountersFile, WritesAndReadsItsTextAndRefusesOtherTexts) {
    DayCounters c = DayCounters::begin({2026, 3, 14}, 0, true);
    c.second(5, 3);
    c.second(10, 0);
    c.frameErrors = 2;
    c.portLosses = 1;
    c.clockExceeded = true;
    const std::string text = DayCountersFile::text(c);
    EXPECT_EQ(text,
              "zuva-day-counters 1\ndate 2026-03-14\nperiodStart 0\nlast 10\nsecondsRecorded 2\nsamplesFilled 3\n"
              "secondsFilled 1\nframeErrors 2\nportLosses 1\nbacklogEvents 0\nclockExceeded 1\ngapsNotListed 0\n"
              "gap 0 5\ngap 6 4\n");
    std::string problem;
    const auto back = DayCountersFile::parse(text, problem);
    ASSERT_TRUE(back.has_value()) << problem;
    EXPECT_EQ(DayCountersFile::text(*back), text);
    EXPECT_EQ(back->secondsMissing(), 9u);

    struct Case {
        const char* text;
        const char* problem;
    };
    const Case refused[] = {
        {"", "it does not begin with \"zuva-day-counters 1\""},
        {"zuva-day-counters 1\nperiodStart 0\n", "it names no date"},
        {"zuva-day-counters 1\ndate 2026-02-30\n", "line 2 \"date 2026-02-30\" cannot be read"},
        {"zuva-day-counters 1\ndate 2026-03-14\nlast 86400\n", "line 3 \"last 86400\" cannot be read"},
        {"zuva-day-counters 1\ndate 2026-03-14\ngap 86000 500\n", "line 3 \"gap 86000 500\" cannot be read"},
        {"zuva-day-counters 1\ndate 2026-03-14\nsecondsRecorded -1\n", "line 3 \"secondsRecorded -1\" cannot be read"},
        {"zuva-day-counters 1\ndate 2026-03-14\nmystery 1\n", "line 3 \"mystery 1\" cannot be read"},
        {"zuva-day-counters 1\ndate 2026-03-14\nperiodStart 100\nlast 50\n", "its counts do not fit its period"},
        {"zuva-day-counters 1\ndate 2026-03-14\nperiodStart 0\nlast 5\nsecondsRecorded 7\n",
         "its counts do not fit its period"},
    };
    for (const Case& r : refused) {
        std::string why;
        EXPECT_FALSE(DayCountersFile::parse(r.text, why).has_value()) << r.text;
        EXPECT_EQ(why, r.problem) << r.text;
    }
}

// zuva-file report of the day under way counts the seconds up to now, not the rest of
// the day that has not come, and says that the day is not over.
TEST(ZuvaFileReportToday, TheDayUnderWayIsCountedUpToNow) {
    std::time_t now = std::time(nullptr);
    if (now % 86400 > 86400 - 30) {
        std::this_thread::sleep_for(std::chrono::seconds(31));  // not across midnight
        now = std::time(nullptr);
    }
    const recording::UtcDateTime today = recording::UtcCalendar::fromEpoch(now);
    std::string pattern = (fs::temp_directory_path() / "zuva-today-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fakes::RecordingLog log;
    recording::DataFileWriter writer(log);
    writer.setSyncEachRecord(false);
    writer.setOutputDirectory(dir.string());
    char date[16], dateText[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
    std::snprintf(dateText, sizeof dateText, "%04d %02d %02d", today.year, today.month, today.day);
    recording::DataFileHeaderInfo info;
    info.fileDate = date;
    info.fileTime = "000000";
    info.dateText = dateText;
    info.averaging = 256;
    info.samplingRateText = "1";
    info.sensitivity = 1.0;
    info.gainText = "1";
    writer.OpenNewDataFile(info);
    for (int s = 0; s < 10; ++s) {
        recording::SecondRecord r;
        r.hour = 0;
        r.minute = 0;
        r.second = static_cast<std::uint8_t>(s);
        r.tripleCount = 1;
        writer.AppendSecondRecord(r);
    }
    const std::string out = (dir / "stdout").string();
    const int status = std::system(
        (std::string(ZUVA_BIN_DIR) + "/zuva-file report " + writer.DataFileName() + " >" + out + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(out);
    const std::string text = readFile(out);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m,
                                  std::regex(R"(Period: 00:00:00 - (\d\d):(\d\d):(\d\d) \(the day is not over\)\n)"
                                             R"(Expected seconds: (\d+)\nRecorded seconds: 10\n)")))
        << text;
    const long end = std::stol(m[1]) * 3600 + std::stol(m[2]) * 60 + std::stol(m[3]);
    EXPECT_EQ(std::stol(m[4]), end + 1);
    EXPECT_GE(end, now % 86400);       // up to the moment of the report ...
    EXPECT_LE(end, now % 86400 + 60);  // ... not to the end of the day
    const std::string json = readFile(dir / (std::string(date) + "-report.json"));
    EXPECT_NE(json.find("  \"dayOver\": false,\n"), std::string::npos) << json;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zuva::products
