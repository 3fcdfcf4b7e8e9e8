/*
 * Exercises DataFileWriter against a temporary directory and a fake log: how a file name is built
 * from the header's date and time, the caption and its listener, and the file body, which is the
 * header from DataFileHeaderComposer followed by binary second records. It also covers how the
 * writer copes with a taken name, a vanished file, a missing directory, a failing log line and a
 * write cut short. The fixture points each test's writer at its own TempDir. header() recomposes
 * the expected header from the writer's current remarks text. The last test builds its own writer
 * on a file system that watches when the data file's name appears.
 */
#include "recording/DataFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "support/FileSizeLimit.h"
#include "fakes/RecordingLog.h"
#include "recording/DataFileHeaderComposer.h"
#include "fakes/PassThroughFileSystem.h"

namespace zuva::recording {
namespace {

using testing::readFile;
using testing::infoAt;
using testing::TempDir;
using testing::writeFile;

// One triple only, so the tests expect AppendSecondRecord to produce 4 + 12 * 1 = 16 bytes,
// exactly kExampleRecord.
SecondRecord exampleRecord() {
    SecondRecord r;
    r.statusByte = 0x08;
    r.hour = 13;
    r.minute = 45;
    r.second = 1;
    r.tripleCount = 1;
    r.bx[0] = 200000;
    r.by[0] = -256;
    r.bz[0] = 0;
    return r;
}

// The length is given explicitly because the bytes contain zeros, which would end a plain C string
// literal early.
const std::string kExampleRecord("\x08\x0D\x2D\x01\x40\x0D\x03\x00\x00\xFF\xFF\xFF\x00\x00\x00\x00", 16);

// Members are built in declaration order, so dir and log exist before the writer's constructor
// takes the log and before the constructor body sets dir's path as the output directory.
class DataFileWriterTest : public ::testing::Test {
protected:
    DataFileWriterTest() : writer(log) { writer.setOutputDirectory(dir.path()); }

    // Uses the remarks text the writer holds at call time, so the expected header follows any
    // setRemarksText a test made before calling it.
    std::string header(const DataFileHeaderInfo& info) const {
        return DataFileHeaderComposer::compose(info, writer.remarksText()).text;
    }

    TempDir dir;
    fakes::RecordingLog log;
    DataFileWriter writer;
};

// Until the first OpenNewDataFile the writer reports the fixed name TEST.ZUV, and the caption ends
// with it.
TEST_F(DataFileWriterTest, BeforeTheFirstFileTheNameIsTestZuv) {
    EXPECT_EQ(writer.DataFileName(), "TEST.ZUV");
    EXPECT_EQ(writer.caption(), "ZUVA-7k Logger - Version 3.8 - 19.08.2009 - TEST.ZUV");
}

// One open must fire the caption listener exactly once, add exactly one Start= line, and leave a
// file that holds the header and nothing more.
TEST_F(DataFileWriterTest, NewFileGetsHeaderNameCaptionAndStartLine) {
    std::vector<std::string> captions;
    writer.setCaptionListener([&](const std::string& c) { captions.push_back(c); });
    writer.setRemarksText("site 4");
    const DataFileHeaderInfo info = infoAt("20090819", "134501");
    writer.OpenNewDataFile(info);

    // The name is the directory, a slash, then the date and time texts joined: "20090819" +
    // "134501" gives 20090819134501.zuv.
    const std::string name = dir.path() + "/20090819134501.zuv";
    EXPECT_EQ(writer.DataFileName(), name);
    EXPECT_EQ(writer.caption(), "ZUVA-7k Logger - Version 3.8 - 19.08.2009 - " + name);
    EXPECT_EQ(captions, std::vector<std::string>{writer.caption()});
    EXPECT_EQ(log.lines, std::vector<std::string>{"Start= " + name});
    EXPECT_EQ(readFile(name), header(info));
    EXPECT_NE(readFile(name).find("\t<remarks>site 4</remarks>\r\n"), std::string::npos);
}

TEST_F(DataFileWriterTest, OneHertzRecordIsTheSixteenBytesOfTheExample) {
    writer.OpenNewDataFile(infoAt("20090819", "134501"));
    writer.AppendSecondRecord(exampleRecord());
    const std::string bytes = readFile(writer.DataFileName());
    const std::string head = header(infoAt("20090819", "134501"));
    // ASSERT rather than EXPECT: substr below would throw if the file were shorter than the
    // header.
    ASSERT_EQ(bytes.size(), head.size() + 16);
    EXPECT_EQ(bytes.substr(head.size()), kExampleRecord);
}

// The third infoAt argument sets how many triples each record must carry; 1 accepts 256 triples,
// so a record is 4 + 12 * 256 = 3076 bytes and the second record begins at h + 3076.
TEST_F(DataFileWriterTest, RecordsAreAppendedInOrderWithAllTriplesLittleEndian) {
    writer.OpenNewDataFile(infoAt("20090819", "000000", 1));
    SecondRecord r;
    r.tripleCount = 256;
    for (int j = 0; j < 256; ++j) {
        r.bx[j] = j;
        r.by[j] = -j;
        r.bz[j] = 0x01020304 + j;
    }
    r.statusByte = 0x0B;
    writer.AppendSecondRecord(r);
    r.second = 1;
    writer.AppendSecondRecord(r);
    const std::string bytes = readFile(writer.DataFileName());
    const std::size_t h = header(infoAt("20090819", "000000", 1)).size();
    ASSERT_EQ(bytes.size(), h + 2 * 3076);
    // Only the second record is checked, so the comparison also shows the first was not
    // overwritten or reordered.
    const std::string second = bytes.substr(h + 3076, 3076);
    EXPECT_EQ(second.substr(0, 4), std::string("\x0B\x00\x00\x01", 4));
    // triple 255: Bx 255, By -255, Bz 0x01020403
    EXPECT_EQ(second.substr(4 + 12 * 255, 12), std::string("\xFF\x00\x00\x00\x01\xFF\xFF\xFF\x03\x04\x02\x01", 12));
}

// An empty directory gives a bare relative name, so the test enters the temp directory before
// opening and returns to the old current path before its checks; the time text "134501_" appears
// in the name unchanged.
TEST_F(DataFileWriterTest, EmptyDirectoryTextNamesAFileInTheCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    writer.setOutputDirectory("");
    writer.OpenNewDataFile(infoAt("20090819", "134501_"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(writer.DataFileName(), "20090819134501_.zuv");
    EXPECT_TRUE(std::filesystem::exists(dir.file("20090819134501_.zuv")));
}

// A directory that already ends in a slash is joined to the file name without adding another.
TEST_F(DataFileWriterTest, DirectoryWithTrailingSlashGetsNoSecondOne) {
    writer.setOutputDirectory(dir.path() + "/");
    writer.OpenNewDataFile(infoAt("20090819", "134501"));
    EXPECT_EQ(writer.DataFileName(), dir.path() + "/20090819134501.zuv");
}

// The first open creates the base name and "-1" is planted by hand, so a second open with the same
// stamp must skip both and take "-2". The log line names the base name that was taken, not "-1",
// and neither existing file's content may change.
TEST_F(DataFileWriterTest, TakenNameIsNeverTruncatedTheNextFreeSuffixIsUsed) {
    const std::string taken = dir.file("20090819000000.zuv");
    writer.OpenNewDataFile(infoAt("20090819", "000000"));
    writer.AppendSecondRecord(exampleRecord());
    const std::string firstContent = readFile(taken);
    writeFile(dir.file("20090819000000-1.zuv"), "someone else's");
    // Cleared so that only the lines of the second open are compared.
    log.clear();

    writer.OpenNewDataFile(infoAt("20090819", "000000"));
    const std::string chosen = dir.file("20090819000000-2.zuv");
    EXPECT_EQ(writer.DataFileName(), chosen);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Data file " + taken + " already exists, recording into " + chosen,
                                                  "Start= " + chosen}));
    EXPECT_EQ(readFile(taken), firstContent);
    EXPECT_EQ(readFile(dir.file("20090819000000-1.zuv")), "someone else's");
    writer.AppendSecondRecord(exampleRecord());
    EXPECT_EQ(readFile(chosen), header(infoAt("20090819", "000000")) + kExampleRecord);
}

// After the file is deleted, the next append recreates it with its header before the record and
// logs once. The following append finds the file present, so the log stays at one line.
TEST_F(DataFileWriterTest, VanishedFileIsCreatedAgainWithItsHeaderBeforeTheRecord) {
    writer.OpenNewDataFile(infoAt("20090819", "134501"));
    writer.AppendSecondRecord(exampleRecord());
    std::filesystem::remove(writer.DataFileName());
    log.clear();

    writer.AppendSecondRecord(exampleRecord());
    EXPECT_EQ(readFile(writer.DataFileName()), header(infoAt("20090819", "134501")) + kExampleRecord);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"Data file was missing, created again with its header: " + writer.DataFileName()});
    writer.AppendSecondRecord(exampleRecord());
    EXPECT_EQ(readFile(writer.DataFileName()), header(infoAt("20090819", "134501")) + kExampleRecord + kExampleRecord);
    EXPECT_EQ(log.lines.size(), 1u);
}

// The directory is never made by the writer (an unmounted drive must not fill the
// disk underneath): the file and its records wait until the directory is there.
TEST_F(DataFileWriterTest, MissingDirectoryIsNotCreatedTheFileWaitsForIt) {
    // Opening does not throw and already reports the final name, although the directory is absent.
    // The append keeps its second in memory, counted by backlogSeconds, and logs the system error
    // text for error 2.
    const std::string gone = dir.file("gone");
    writer.setOutputDirectory(gone);
    const DataFileHeaderInfo info = infoAt("20090819", "134501");
    EXPECT_NO_THROW(writer.OpenNewDataFile(info));
    const std::string name = gone + "/20090819134501.zuv";
    EXPECT_EQ(writer.DataFileName(), name);
    EXPECT_NO_THROW(writer.AppendSecondRecord(exampleRecord()));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(writer.backlogSeconds(), 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Start= " + name,
                             "Error: data file " + name +
                                 " not written: No such file or directory (I/O error 2); seconds wait in memory"}));

    // Once the directory exists, one append writes the header, the held second and the new one in
    // that order, empties the backlog and logs how many seconds came late.
    std::filesystem::create_directory(gone);
    writer.AppendSecondRecord(exampleRecord());
    EXPECT_EQ(readFile(name), header(info) + kExampleRecord + kExampleRecord);
    EXPECT_EQ(writer.backlogSeconds(), 0u);
    EXPECT_EQ(log.lines.back(), "Data file written again: 1 seconds written late");
}

TEST_F(DataFileWriterTest, FailedStartLineLeavesNoFileBehind) {
    // The fake log fails its next line, so writing the Start= line throws. The retry then gets the
    // plain name, not a "-1" suffix, which shows the first attempt left no file behind.
    log.failCount = 1;
    EXPECT_THROW(writer.OpenNewDataFile(infoAt("20090819", "134501")), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("20090819134501.zuv")));
    writer.OpenNewDataFile(infoAt("20090819", "134501"));
    EXPECT_EQ(writer.DataFileName(), dir.file("20090819134501.zuv"));
}

// Directory and remarks changes made while a file is open apply only from the next open; the first
// file stays in dir with empty remarks.
TEST_F(DataFileWriterTest, RemarkAndDirectoryChangesReachTheNextFile) {
    writer.OpenNewDataFile(infoAt("20090819", "100000"));
    TempDir other;
    writer.setOutputDirectory(other.path());
    writer.setRemarksText("second");
    writer.OpenNewDataFile(infoAt("20090819", "110000"));
    EXPECT_EQ(writer.DataFileName(), other.file("20090819110000.zuv"));
    EXPECT_NE(readFile(writer.DataFileName()).find("<remarks>second</remarks>"), std::string::npos);
    EXPECT_NE(readFile(dir.file("20090819100000.zuv")).find("<remarks></remarks>"), std::string::npos);
}

// Appending before any open is a logic_error. A record whose tripleCount differs from the file's
// count, here 1 or 300 against 64, is an invalid_argument, and the unchanged file size shows no
// part of it was written.
TEST_F(DataFileWriterTest, RecordsThatDoNotFitTheFileAreRefused) {
    EXPECT_THROW(writer.AppendSecondRecord(exampleRecord()), std::logic_error);
    writer.OpenNewDataFile(infoAt("20090819", "134501", 4));
    const std::size_t before = readFile(writer.DataFileName()).size();
    EXPECT_THROW(writer.AppendSecondRecord(exampleRecord()), std::invalid_argument);  // 1 triple, file has 64
    SecondRecord huge = exampleRecord();
    huge.tripleCount = 300;
    EXPECT_THROW(writer.AppendSecondRecord(huge), std::invalid_argument);
    EXPECT_EQ(readFile(writer.DataFileName()).size(), before);
}

// An averaging of 3 is refused before anything reaches the disk or the log.
TEST_F(DataFileWriterTest, InvalidAveragingCreatesNoFile) {
    EXPECT_THROW(writer.OpenNewDataFile(infoAt("20090819", "134501", 3)), std::invalid_argument);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(log.lines.empty());
}

// A record cut short by a full disk would shift every later record; the writer
// takes the partial record back and keeps the record for later. The file size
// limit makes write() stop early.
TEST_F(DataFileWriterTest, PartlyWrittenRecordIsTakenBack) {
    writer.OpenNewDataFile(infoAt("20090819", "134501"));
    writer.AppendSecondRecord(exampleRecord());
    const std::string before = readFile(writer.DataFileName());
    // The limit is the current size plus 10, so the 16-byte record can get at most 10 bytes out.
    // The lambda's result comes back as status: 3 if the append threw, 1 if the backlog is not one
    // second or the file changed, and 0 otherwise.
    const int status = support::exitStatusUnderFileSizeLimit(before.size() + 10, [&] {
        try {
            writer.AppendSecondRecord(exampleRecord());
        } catch (...) {
            return 3;
        }
        return writer.backlogSeconds() == 1 && readFile(writer.DataFileName()) == before ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    // Checked again outside the limit: the partial bytes are gone from the file as well.
    EXPECT_EQ(readFile(writer.DataFileName()), before);
}

// The real file system, watching when the data file's name appears; with
// `noUnnamedFiles` it answers O_TMPFILE as FAT or a network share does.
class WatchingFileSystem final : public fakes::PassThroughFileSystem {
public:
    WatchingFileSystem(std::string watched, bool noUnnamedFiles)
        : watched_(std::move(watched)), noUnnamedFiles_(noUnnamedFiles) {}

    // With noUnnamedFiles an O_TMPFILE open gets EOPNOTSUPP, which makes the writer create the
    // named file instead. The flags are compared against the whole O_TMPFILE value because on
    // Linux it includes the O_DIRECTORY bit, which plain directory opens also carry.
    int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
        if (noUnnamedFiles_ && (flags & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
        return PassThroughFileSystem::openFile(path, flags, mode, fd);
    }
    int writeSome(int fd, const void* data, std::size_t size, std::size_t& written) override {
        // Only the first writeSome counts as the header write; at that moment it notes whether the
        // watched name already exists.
        if (writes_++ == 0) nameSeenAtHeaderWrite_ = std::filesystem::exists(watched_);
        return PassThroughFileSystem::writeSome(fd, data, size, written);
    }

    bool nameSeenAtHeaderWrite() const { return nameSeenAtHeaderWrite_; }

private:
    std::string watched_;
    bool noUnnamedFiles_;
    int writes_ = 0;
    bool nameSeenAtHeaderWrite_ = false;
};

// A writer killed while it writes a new file's header must not leave an empty or
// half-headed file: the name appears once the header is complete. Where the file
// system has no unnamed files, the file is made in place as before.
TEST(DataFileCreation, TheNameAppearsOnlyWithTheWholeHeaderWhereTheFileSystemAllows) {
    // Both paths are run. With unnamed files the name must not exist while the header is written;
    // in the fallback it already does.
    for (const bool noUnnamedFiles : {false, true}) {
        TempDir dir;
        fakes::RecordingLog log;
        // A taken name is passed over either way.
        writeFile(dir.file("20090819134501.zuv"), "older");
        WatchingFileSystem files(dir.file("20090819134501-1.zuv"), noUnnamedFiles);
        DataFileWriter writer(log, files);
        writer.setOutputDirectory(dir.path());
        const DataFileHeaderInfo info = infoAt("20090819", "134501");
        writer.OpenNewDataFile(info);
        EXPECT_EQ(files.nameSeenAtHeaderWrite(), noUnnamedFiles) << noUnnamedFiles;
        EXPECT_EQ(writer.DataFileName(), dir.file("20090819134501-1.zuv"));
        // The writer's remarks were never set, so the expected header is composed with empty
        // remarks.
        EXPECT_EQ(readFile(writer.DataFileName()), DataFileHeaderComposer::compose(info, "").text);
        EXPECT_EQ(readFile(dir.file("20090819134501.zuv")), "older");
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "Data file " + dir.file("20090819134501.zuv") + " already exists, recording into " +
                                     dir.file("20090819134501-1.zuv"),
                                 "Start= " + dir.file("20090819134501-1.zuv")}));
        // Exactly two entries, the planted file and the new one, so no temporary name remains in
        // the directory.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

}  // namespace
}  // namespace zuva::recording
