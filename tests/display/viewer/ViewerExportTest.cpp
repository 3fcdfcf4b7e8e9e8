#include "display/viewer/ViewerExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ViewerTestFiles.h"
#include "fakes/RecordingLog.h"
#include "recording/DataRecordReader.h"

namespace zuva::display::viewer {
namespace {

namespace fs = std::filesystem;

TEST(ViewerExportTest, TheNoticeCountsTheLinesAndShortensALongPath) {
    EXPECT_EQ(ViewerExport::notice(12, "/data/a.zuv.txt"), "Written 12 lines to /data/a.zuv.txt");
    EXPECT_EQ(ViewerExport::notice(1234567, "/data/zuva/recordings/of/the/observatory/2026/20260314000000.zuv.txt"),
              "Written 1,234,567 lines to .../20260314000000.zuv.txt");
    EXPECT_EQ(ViewerExport::failureText(28, "/d/x.zuv.txt"),
              "I/O error 28: No space left on device\nThe text file /d/x.zuv.txt was not written completely.");
}

// Written, missing, refused: what the status bar, the box and the log get.
TEST(ViewerExportTest, EachOutcomeGivesTheNoticeOrTheBoxAndTheLogLine) {
    testing::Folder dir;
    const std::string name = testing::writeDataFile(dir.path, "20090819");
    recording::LocaleFormats formats;
    formats.decimalSeparator = '.';
    fakes::RecordingLog log;
    std::vector<int> progress;
    auto outcome = ViewerExport(log, formats).run(name, 1.0, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(outcome.noticeToolTip, "Written 12 lines to " + name + ".txt");
    EXPECT_TRUE(outcome.boxText.empty());
    EXPECT_FALSE(progress.empty());
    std::ifstream text(name + ".txt");
    std::string first;
    std::getline(text, first);
    EXPECT_EQ(first, "13 45 01 1 50.000000 -50.000000 100.000000 \r");
    EXPECT_FALSE(fs::exists(name + ".txt.part"));

    const std::string missing = (dir.path / "missing.zuv").string();
    outcome = ViewerExport(log, formats).run(missing, 1.0, {});
    EXPECT_TRUE(outcome.notice.empty());
    EXPECT_FALSE(outcome.boxText.empty());

    // The text file cannot be made: a folder has its name.
    fs::remove(name + ".txt");
    fs::create_directory(name + ".txt");
    log.clear();
    outcome = ViewerExport(log, formats).run(name, 1.0, {});
    EXPECT_EQ(outcome.boxText, ViewerExport::failureText(21, name + ".txt"));
    EXPECT_TRUE(outcome.notice.empty());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Export stopped: I/O error 21: Is a directory: " + name + ".txt");
    EXPECT_FALSE(fs::exists(name + ".txt.part"));
}

// The program closing during an export: it ends at the next step of progress, the
// passing file goes, a text file of an earlier export stays as it was (no half file
// under the final name), the log says where it stopped; nothing for the status bar
// or a box.
TEST(ViewerExportTest, AStopEndsTheExportEarlyAndLeavesNoHalfFile) {
    testing::Folder dir;
    const std::string name = testing::writeDataFile(dir.path, "20090819", 256, 120);
    recording::LocaleFormats formats;
    fakes::RecordingLog log;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier export" : "without an earlier export");
        if (earlier) std::ofstream(name + ".txt", std::ios::binary) << "an earlier export\r\n";
        int steps = 0;
        int lastPercent = -1;
        bool passingWhileWriting = false;
        const auto outcome = ViewerExport(log, formats).run(
            name, 1.0,
            [&](int percent) {
                ++steps;
                lastPercent = percent;
                passingWhileWriting = passingWhileWriting || fs::exists(name + ".txt.part");
            },
            [&] { return steps >= 2; });
        EXPECT_EQ(steps, 2);
        EXPECT_TRUE(passingWhileWriting);
        EXPECT_TRUE(outcome.notice.empty());
        EXPECT_TRUE(outcome.boxText.empty());
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), "Export stopped at " + std::to_string(lastPercent) +
                                        " % as the program closes: " + name + ".txt not written");
        EXPECT_FALSE(fs::exists(name + ".txt.part"));
        if (earlier) {
            std::ifstream in(name + ".txt", std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), "an earlier export\r\n");
        } else {
            EXPECT_FALSE(fs::exists(name + ".txt"));
        }
    }
}

}  // namespace
}  // namespace zuva::display::viewer
