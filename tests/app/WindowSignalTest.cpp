// The program with its window (offscreen) ended by SIGTERM while it loads days of
// 256 Hz data, or while it exports a long file to text: the load or the export is
// stopped and the shut-down sequence runs to its "Exit program" within a second or
// so, not after the whole load or export; a stopped export leaves no half file.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestDirectory.h"
#include "support/FileText.h"
#include "bench/GeneratedDataFile.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::readFile;

recording::DataFileHeaderInfo dayHeader() {
    recording::DataFileHeaderInfo info;
    info.fileDate = "20260101";
    info.fileTime = "000000";
    info.dateText = "2026 01 01";
    info.averaging = 1;
    info.samplingRateText = "256";
    info.sensitivity = 2.393e-5;
    info.gainText = "1";
    return info;
}

// Each second's 256 samples: a slow ramp in Bx, By fixed, Bz falling within the second.
void fillSecond(int s, recording::SecondRecord& r) {
    r.statusByte = 0x08;
    for (int i = 0; i < 256; ++i) {
        r.bx[i] = 500000 + (s + i) % 1000;
        r.by[i] = -200000;
        r.bz[i] = 1000000 - i;
    }
}

// Settings of a window that starts no recording, its files in `dir`; returns their path.
fs::path writeIdleSettings(const fs::path& dir) {
    const fs::path ini = dir / "zuva.ini";
    std::ofstream(ini) << "[Config]\nComPort=COM99\nStart=Not\nOutputDirectory=" << dir.string() << "\n";
    return ini;
}

// SIGTERM to `program`: its exit status and the seconds it took to end (it must end
// with status 0 within a second or so; the bound leaves room for a busy machine).
void expectPromptEnd(testing::ChildProcess& program, const fs::path& dir, const char* during) {
    program.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = program.wait(30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(status, 0) << readFile(dir / "err.txt");
    std::printf("SIGTERM to exit during the %s: %.2f s\n", during, seconds);
    // Within a second of the signal on a quiet machine (the shut-down itself pauses
    // 2 x 200 ms); the bound leaves room for a busy one, far below a whole load or export.
    EXPECT_LT(seconds, 5.0);
}

TEST(WindowSignalTest, SigtermDuringALargeLoadEndsTheProgramPromptlyWithItsShutDown) {
    testing::TestDirectory dir("zuva-winsig");
    // One day at 256 Hz (about 265 MB), seen three times under three days' names.
    bench::GeneratedDataFile day(dir.path(), "data", "20260101000000.zuv", dayHeader(), "", 86400,
                                 fillSecond);
    for (const char* name : {"20260102000000.zuv", "20260103000000.zuv"}) fs::create_hard_link(day.name, day.dir / name);
    const fs::path ini = writeIdleSettings(dir.path());

    testing::ChildProcess logger(ZUVA_BIN_DIR "/zuva-logger", {"--config", ini.string(), day.dir.string()},
                                 dir.path().string(), {"QT_QPA_PLATFORM=offscreen"},
                                 (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
    const fs::path log = dir.path() / "zuva.log";
    const auto started = std::chrono::steady_clock::now();
    while (readFile(log).find("Loading file: ") == std::string::npos) {
        ASSERT_TRUE(logger.running()) << readFile(dir.path() / "err.txt");
        ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << readFile(log);
        std::this_thread::sleep_for(20ms);
    }
    // Well into the first file, far from the end of the third.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(logger.running());
    expectPromptEnd(logger, dir.path(), "load");
    const std::string text = readFile(log);
    EXPECT_EQ(text.substr(text.size() - std::string("Exit program\r\n").size()), "Exit program\r\n") << text;
}

TEST(WindowSignalTest, SigtermDuringATextExportEndsTheProgramPromptlyAndLeavesNoHalfFile) {
    testing::TestDirectory dir("zuva-winexp");
    // Eight hours at 256 Hz (about 88 MB, some 7 million lines of text).
    bench::GeneratedDataFile data(dir.path(), "data", "20260101000000.zuv", dayHeader(), "", 8 * 3600,
                                  fillSecond);
    const std::string text = data.name + ".txt";
    const std::string passing = text + ".part";
    // A whole text file of an earlier export, which a stopped export must not replace.
    const std::string earlier = "13 45 01 1 50.000000 -50.000000 100.000000 \r\n";
    std::ofstream(text, std::ios::binary) << earlier;
    const fs::path ini = writeIdleSettings(dir.path());

    testing::ChildProcess window(ZUVA_TEST_BIN_DIR "/window-export-run", {ini.string(), data.name},
                                 dir.path().string(), {"QT_QPA_PLATFORM=offscreen"},
                                 (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
    const auto started = std::chrono::steady_clock::now();
    std::error_code error;
    while (!fs::exists(passing) || fs::file_size(passing, error) < (1u << 20)) {
        ASSERT_TRUE(window.running()) << readFile(dir.path() / "err.txt") << readFile(dir.path() / "zuva.log");
        ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << readFile(dir.path() / "zuva.log");
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(window.running());
    expectPromptEnd(window, dir.path(), "export");
    const std::string log = readFile(dir.path() / "zuva.log");
    EXPECT_EQ(log.substr(log.size() - std::string("Exit program\r\n").size()), "Exit program\r\n") << log;
    const std::size_t stop = log.find("Export stopped at ");
    ASSERT_NE(stop, std::string::npos) << log;
    const std::string stopLine = log.substr(stop, log.find("\r\n", stop) - stop);
    EXPECT_NE(stopLine.find(" % as the program closes: " + text + " not written"), std::string::npos) << stopLine;
    EXPECT_LT(stop, log.find("Exit program")) << log;
    // No half file: the passing file is gone, the earlier export is as it was.
    EXPECT_FALSE(fs::exists(passing));
    EXPECT_EQ(readFile(text), earlier);
}

}  // namespace
}  // namespace zuva::app
