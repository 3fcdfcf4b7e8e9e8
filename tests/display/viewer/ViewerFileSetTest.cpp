#include "display/viewer/ViewerFileSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ViewerTestFiles.h"
#include "fakes/RecordingLog.h"
#include "recording/DataRecordReader.h"

namespace zuva::display::viewer {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::vector<std::string> paths(const std::vector<ViewerFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.path);
    return out;
}

// Files named in any order (and a folder) become one timeline: by the header's
// date, then by name, from the earliest day's midnight; a name given twice counts once.
TEST(ViewerFileSetTest, FilesAndFoldersBecomeOneTimelineInTimeOrderFromTheEarliestMidnight) {
    testing::Folder dir;
    const fs::path folder = dir.path / "days";
    fs::create_directory(folder);
    const std::string day3 = testing::writeDataFile(folder, "20090821");
    const std::string day1 = testing::writeDataFile(folder, "20090819");
    const std::string day1later = testing::writeDataFile(folder, "20090819", 4, 3, "180000");
    // Upper-case extension and a file that is no data file by its name.
    fs::rename(day3, folder / "20090821134501.ZUV");
    const std::string day3upper = (folder / "20090821134501.ZUV").string();
    std::ofstream(folder / "notes.txt") << "not data";
    const std::string day2 = testing::writeDataFile(dir.path, "20090820");

    fakes::RecordingLog log;
    ViewerFileSet set(log);
    const auto opened = set.open({day2, folder.string(), day2}, 0.5);
    EXPECT_EQ(paths(opened.files), (Lines{day1, day1later, day2, day3upper}));
    ASSERT_TRUE(opened.origin.has_value());
    EXPECT_EQ(*opened.origin, (ViewerDay{2009, 8, 19}));
    std::vector<double> offsets;
    for (const auto& f : opened.files) offsets.push_back(f.offsetSeconds);
    EXPECT_EQ(offsets, (std::vector<double>{0.0, 0.0, 86400.0, 172800.0}));
    EXPECT_TRUE(opened.errorText.empty());
    EXPECT_EQ(log.lines, (Lines{"Loading file: " + day1, "Loading file: " + day1later, "Loading file: " + day2,
                                "Loading file: " + day3upper}));
    EXPECT_EQ(opened.files.front().header.FileSamplingRate, 4);
    EXPECT_EQ(ViewerFileSet::caption(opened.files),
              "4 files, 20090819134501.zuv ... 20090821134501.ZUV");
    EXPECT_EQ(ViewerFileSet::caption({opened.files[2]}), day2);
}

// What gives nothing says why: in the log, and as the box's text when nothing opened.
TEST(ViewerFileSetTest, WhatCannotBeOpenedIsSaidAndTheRestOpens) {
    testing::Folder dir;
    const std::string missing = (dir.path / "missing.zuv").string();
    const std::string alsoMissing = (dir.path / "gone.zuv").string();
    const fs::path empty = dir.path / "empty";
    fs::create_directory(empty);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string errorText;
        std::size_t opened;
    };
    const std::string good = testing::writeDataFile(dir.path, "20090819");
    const std::vector<Case> cases{
        {"one missing file", {missing}, recording::dataFileNotFoundMessage(missing), 0},
        {"two missing files", {missing, alsoMissing}, "None of the 2 files could be opened", 0},
        {"an empty folder", {empty.string()}, "No data files (*.zuv) in " + empty.string(), 0},
        {"one missing beside a good one", {missing, good}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::RecordingLog log;
        const auto opened = ViewerFileSet(log).open(c.names, 1.0);
        EXPECT_EQ(opened.errorText, c.errorText);
        EXPECT_EQ(opened.files.size(), c.opened);
        EXPECT_FALSE(log.lines.empty());
        if (c.names.front() == missing) {
            EXPECT_EQ(log.lines.front().rfind("Cannot open file: " + missing + ": ", 0), 0u) << log.lines.front();
        }
    }
}

}  // namespace
}  // namespace zuva::display::viewer
