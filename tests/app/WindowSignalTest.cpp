// The program with its window (offscreen) ended by SIGTERM while it loads days of
// 256 Hz data: the load is cancelled and the shut-down sequence runs to its
// "Exit program" within a second or so, not after the whole load.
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

TEST(WindowSignalTest, SigtermDuringALargeLoadEndsTheProgramPromptlyWithItsShutDown) {
    testing::TestDirectory dir("zuva-winsig");
    // One day at 256 Hz (about 265 MB), seen three times under three days' names.
    bench::GeneratedDataFile day(dir.path(), "data", "20260101000000.zuv", dayHeader(), "", 86400,
                                 [](int s, recording::SecondRecord& r) {
                                     r.statusByte = 0x08;
                                     for (int i = 0; i < 256; ++i) {
                                         r.bx[i] = 500000 + (s + i) % 1000;
                                         r.by[i] = -200000;
                                         r.bz[i] = 1000000 - i;
                                     }
                                 });
    for (const char* name : {"20260102000000.zuv", "20260103000000.zuv"}) fs::create_hard_link(day.name, day.dir / name);
    const fs::path ini = dir.path() / "zuva.ini";
    std::ofstream(ini) << "[Config]\nComPort=COM99\nStart=Not\nOutputDirectory=" << dir.path().string() << "\n";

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
    logger.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = logger.wait(30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(status, 0) << readFile(dir.path() / "err.txt");
    std::printf("SIGTERM to exit during the load: %.2f s\n", seconds);
    // Within a second of the signal on a quiet machine (the shut-down itself pauses
    // 2 x 200 ms); the bound leaves room for a busy one, far below a whole load.
    EXPECT_LT(seconds, 5.0);
    const std::string text = readFile(log);
    EXPECT_EQ(text.substr(text.size() - std::string("Exit program\r\n").size()), "Exit program\r\n") << text;
}

}  // namespace
}  // namespace zuva::app
