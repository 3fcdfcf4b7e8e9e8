// zuva-logger --headless with settings and working files others could abuse: a
// password in a settings file other users may read and change, and a symbolic link in
// place of the MQTT queue folder. No broker is needed: the logger must not contact one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestDirectory.h"
#include "support/FileText.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::readFile;

class SettingsFileSafety : public ::testing::Test {
protected:
    // A station that publishes to a port nobody listens on, with its password in zuva.ini.
    void writeSettings(mode_t mode) {
        std::ofstream(ini) << "[Config]\nComPort=/dev/zuva-no-such-port\nOutputDirectory=" << dir.string()
                           << "\n[Station]\nIagaCode=ABC\n[Mqtt]\nHost=127.0.0.1\nPort=1\nUsername=abc\nPassword=s3cret\n";
        ::chmod(ini.c_str(), mode);
    }
    // Runs the logger until its log holds `line`, then stops it; the log.
    std::string runUntil(const std::string& line) {
        testing::ChildProcess logger(ZUVA_BIN_DIR "/zuva-logger", {"--headless", "--config", ini.string()},
                                     dir.string(), {"XDG_RUNTIME_DIR=" + dir.string()}, (dir / "out").string(),
                                     (dir / "err").string());
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (readFile(dir / "zuva.log").find(line) == std::string::npos && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        // A moment for any connection attempt to show in the log.
        std::this_thread::sleep_for(1500ms);
        logger.signal(SIGTERM);
        EXPECT_EQ(logger.wait(30s), 0) << readFile(dir / "err");
        return readFile(dir / "zuva.log");
    }

    testing::TestDirectory folder{"zuva-settings-safety"};
    fs::path dir = folder.path();
    fs::path ini = dir / "zuva.ini";
};

TEST_F(SettingsFileSafety, APasswordInAFileAnyoneMayChangeIsRefusedAndTheMessagesWait) {
    writeSettings(0666);
    const std::string log = runUntil("Mqtt Password in ");
    EXPECT_NE(log.find(": Warning: any user may change the settings file " + ini.string() +
                       " (mode 0666); it names the output directory and the broker: make it writable by its owner "
                       "alone (chmod o-w " + ini.string() + ")\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": Mqtt Password in " + ini.string() +
                       " refused: other users may read the file (mode 0666); make it readable and writable by its "
                       "owner (and group) alone (chmod 600 " + ini.string() +
                       ") or give the password in a PasswordFile; 127.0.0.1:1 is not contacted until then\r\n"),
              std::string::npos)
        << log;
    // The broker is never tried, the password never shown; the queue is there to keep the messages.
    EXPECT_EQ(log.find("MQTT broker 127.0.0.1:1"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "zuva-mqtt-queue"));
}

TEST_F(SettingsFileSafety, ASymbolicLinkInPlaceOfTheQueueFolderIsRefused) {
    writeSettings(0600);
    testing::TestDirectory elsewhere("zuva-elsewhere");
    fs::create_directory_symlink(elsewhere.path(), dir / "zuva-mqtt-queue");
    const std::string log = runUntil("MQTT publishing to 127.0.0.1:1 is off");
    EXPECT_NE(log.find(": MQTT publishing to 127.0.0.1:1 is off: the queue folder " + (dir / "zuva-mqtt-queue").string() +
                       " is a symbolic link, which is not followed; remove it or put a folder there\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Warning: any user may change"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace zuva::app
