// zuva-file's conversions run as processes on a large data file and stopped by
// SIGTERM or SIGINT half-way: they end promptly with one line and a non-zero exit
// status, and leave no output file (nor a passing one) behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/ChildProcess.h"
#include "fakes/RecordingLog.h"
#include "recording/DataFileWriter.h"
#include "recording/SecondRecordEncoder.h"

namespace zuva::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;

// A 256 Hz data file of `hours` hours from 00:00:00 on 2026-03-14, written in one go
// (six hours: 66 MB, some seconds of work for each conversion).
std::string largeFile(const TempDir& dir, int hours) {
    fakes::RecordingLog log;
    DataFileWriter writer(log);
    writer.setOutputDirectory(dir.path());
    DataFileHeaderInfo info = testing::infoAt("20260314", "000000", 1);
    info.sensitivity = 2.393e-5;
    writer.OpenNewDataFile(info);
    const std::string name = writer.DataFileName();
    const std::size_t size = SecondRecordEncoder::recordSize(256);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(hours) * 3600 * size);
    SecondRecord r;
    r.tripleCount = 256;
    for (int s = 0; s < hours * 3600; ++s) {
        r.hour = static_cast<std::uint8_t>(s / 3600);
        r.minute = static_cast<std::uint8_t>(s / 60 % 60);
        r.second = static_cast<std::uint8_t>(s % 60);
        for (int i = 0; i < 256; ++i) {
            r.bx[static_cast<std::size_t>(i)] = 1000000 + s + i;
            r.by[static_cast<std::size_t>(i)] = -200000 - i;
            r.bz[static_cast<std::size_t>(i)] = 3000000 + (s % 97);
        }
        SecondRecordEncoder::encode(r, std::span<std::uint8_t>(bytes).subspan(static_cast<std::size_t>(s) * size, size));
    }
    std::ofstream(name, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
    return name;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct StopCase {
    const char* name;
    std::vector<std::string> args;  // after the program; FILE and OUT are replaced
    int signal;
    const char* line;  // the line it ends with; FILE is replaced
    bool export_ = false;  // writes FILE.txt.part as it goes
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class ZuvaFileStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ZuvaFileStop, ASignalHalfWayEndsItWithinASecondWithOneLineAndNoFileLeft) {
    const StopCase c = GetParam();
    TempDir dir;
    const std::string input = largeFile(dir, 6);
    const std::string out = dir.file("out");
    fs::create_directory(out);
    testing::writeFile(dir.file("zuva.ini"), "[Station]\nIagaCode=abc\n");
    std::vector<std::string> args;
    for (std::string a : c.args) args.push_back(a == "FILE" ? input : a == "OUT" ? out : a);
    const auto before = namesIn(dir.path());

    app::testing::ChildProcess tool(ZUVA_BIN_DIR "/zuva-file", args, dir.path(), {"LC_ALL=C"}, dir.file("stdout"),
                                    dir.file("stderr"));
    // The signal comes once the work has begun: the export's passing file holds
    // lines; the others give no sign, so a moment after the start.
    if (c.export_) {
        const std::string part = input + ".txt.part";
        for (int i = 0; i < 4000 && !(fs::exists(part) && fs::file_size(part) > 0); ++i) {
            std::this_thread::sleep_for(5ms);
        }
    } else {
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(tool.running()) << "the conversion ended before the signal; stderr: " << readFile(dir.file("stderr"));
    tool.signal(c.signal);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = tool.wait(20s);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("%s: ended %.3f s after the signal\n", c.name, took);
    EXPECT_EQ(status, 128 + c.signal);
    // A second is what it promises; the margin is for a loaded machine.
    EXPECT_LT(took, 3.0) << "seconds from the signal to the end";
    std::string line = c.line;
    if (const auto at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, input);
    // A conversion may have finished whole day files before the signal came; then the
    // line names each of them instead of saying that none was written.
    const auto written = namesIn(out);
    if (!written.empty() && line.size() > 15 && line.compare(line.size() - 15, 15, "no file written") == 0) {
        line.replace(line.size() - 15, 15, "written before the stop:");
        for (const std::string& name : written) line += " " + out + "/" + name;
    }
    // Before it, a repeat of the input has one line for the seconds it left out.
    std::string err = readFile(dir.file("stderr"));
    const std::string repeat = "zuva-file: " + input + ": 21600 seconds at or before a second already taken were left out\n";
    while (err.compare(0, repeat.size(), repeat) == 0) err.erase(0, repeat.size());
    EXPECT_EQ(err, line + "\n");
    // Nothing left: no output under its final name, no passing file.
    auto after = namesIn(dir.path());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& n) { return n == "stdout" || n == "stderr"; }),
                after.end());
    EXPECT_EQ(after, before);
    // What stays in the output folder is whole: no passing file, nothing half-written.
    for (const std::string& name : written) {
        ASSERT_EQ(name.size(), std::string("abc20260314vsec.sec").size()) << name;
        std::ifstream file(out + "/" + name);
        int records = 0;
        for (std::string text; std::getline(file, text);) records += text.rfind("2026-03-14 ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(records, 86400) << name << " is not a whole day";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, ZuvaFileStop,
    ::testing::Values(
        StopCase{"ExportOnSigterm", {"export", "FILE"}, SIGTERM, "zuva-file: FILE: stopped by SIGTERM; nothing exported",
                 true},
        StopCase{"ExportOnSigint", {"export", "FILE"}, SIGINT, "zuva-file: FILE: stopped by SIGINT; nothing exported",
                 true},
        // The same file a hundred times over: some seconds of reading.
        StopCase{"ReportOnSigterm",
                 [] {
                     std::vector<std::string> a{"report"};
                     for (int i = 0; i < 100; ++i) a.push_back("FILE");
                     return a;
                 }(),
                 SIGTERM,
                 "zuva-file: report: stopped by SIGTERM; no report written"},
        // The file many times over, so that the conversion still runs when the signal
        // comes: the repeats are read again and their seconds left out, each with a line.
        StopCase{"IagaOnSigterm",
                 [] {
                     std::vector<std::string> a{"iaga", "--config", "zuva.ini", "--out", "OUT"};
                     for (int i = 0; i < 60; ++i) a.push_back("FILE");
                     return a;
                 }(),
                 SIGTERM,
                 "zuva-file: iaga: stopped by SIGTERM; no file written"}),
    [](const ::testing::TestParamInfo<StopCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zuva::recording
