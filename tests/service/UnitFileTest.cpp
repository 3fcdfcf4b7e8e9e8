// The systemd units of the station and the collector, as systemd-analyze sees them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace zuva::service {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const fs::path kUnit = fs::path(ZUVA_SOURCE_DIR) / "dist" / "zuva-station@.service";
const fs::path kCollectorUnit = fs::path(ZUVA_SOURCE_DIR) / "dist" / "collect" / "zuva-collect.service";

// Runs a shell command; its output (standard output and error) and exit status.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class UnitFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v systemd-analyze").first != 0) GTEST_SKIP() << "systemd-analyze is not installed";
        std::string pattern = (fs::temp_directory_path() / "zuva-unit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty() && !HasFailure()) fs::remove_all(dir, ec);
    }
    // The unit as an instance, with ExecStartPre and ExecStart pointing at the program
    // as built (systemd-analyze requires the program to exist).
    fs::path instance(const std::string& name, const std::string& program = ZUVA_BIN_DIR "/zuva-station") {
        const std::string text = std::regex_replace(readFile(kUnit), std::regex("/usr/bin/zuva-station"), program);
        const fs::path path = dir / ("zuva-station@" + name + ".service");
        std::ofstream(path) << text;
        return path;
    }
    // The exposure level systemd-analyze security gives a unit file, or -1.
    double exposure(const fs::path& unit) {
        const auto [status, output] =
            run("cd '" + dir.string() + "' && systemd-analyze security --offline=true ./" + unit.filename().string());
        std::smatch m;
        if (status != 0 || !std::regex_search(output, m, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
            return -1;
        return std::stod(m[1]);
    }
    fs::path dir;
};

// The man pages the units name are installed by the packages (checked there), not here.
TEST_F(UnitFile, SystemdAnalyzeVerifyAcceptsTheUnitWithoutAWord) {
    const auto [status, output] = run("cd '" + dir.string() + "' && systemd-analyze verify --man=no ./" +
                                      instance("site").filename().string());
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
}

TEST_F(UnitFile, TheVerificationCatchesAMistake) {
    // The check above would also pass if systemd-analyze said nothing about anything.
    const std::string missing = (dir / "no-such-program").string();
    const auto [status, output] =
        run("cd '" + dir.string() + "' && systemd-analyze verify --man=no ./" + instance("bad", missing).filename().string());
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("Command " + missing + " is not executable"), std::string::npos) << output;
}

// The sandbox keeps the station to its own directories, devices and sockets: its
// exposure (3.1 for the unit before the station had its own program) stays low
// although the MQTT broker needs TCP.
TEST_F(UnitFile, TheSandboxKeepsTheExposureLow) {
    const double level = exposure(instance("site"));
    ASSERT_GE(level, 0.0) << "no exposure level from systemd-analyze security";
    EXPECT_LE(level, 2.0);
}

TEST_F(UnitFile, TheCollectorsUnitIsAcceptedAndSandboxed) {
    const std::string text =
        std::regex_replace(readFile(kCollectorUnit), std::regex("/usr/bin/zuva-collect"), ZUVA_BIN_DIR "/zuva-collect");
    const fs::path unit = dir / "zuva-collect.service";
    std::ofstream(unit) << text;
    const auto [status, output] = run("cd '" + dir.string() + "' && systemd-analyze verify --man=no ./zuva-collect.service");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    const double level = exposure(unit);
    ASSERT_GE(level, 0.0);
    EXPECT_LE(level, 2.0);
}

TEST(UnitFileText, IsANotifyServiceWithWatchdogRestartAndSandbox) {
    const std::string text = readFile(kUnit);
    for (const char* line :
         {"Type=notify", "WatchdogSec=60", "Restart=on-abnormal", "ProtectSystem=strict", "NoNewPrivileges=yes",
          "User=zuva", "Group=zuva", "StateDirectory=zuva-station/%i", "WorkingDirectory=/var/lib/zuva-station/%i",
          "ReadWritePaths=/srv/zuva /etc/zuva-station",
          "ExecStartPre=/usr/bin/zuva-station --check-config /etc/zuva-station/%i.ini --before-start",
          "ExecStart=/usr/bin/zuva-station --config /etc/zuva-station/%i.ini", "DevicePolicy=closed",
          "DeviceAllow=char-ttyUSB rw", "StandardError=journal", "SyslogLevelPrefix=yes",
          // The notify socket, and TCP for the MQTT broker: without AF_INET a station's
          // publishing never works as a service.
          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6"}) {
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
    // Programs from the package, nothing from /usr/local.
    EXPECT_EQ(text.find("/usr/local"), std::string::npos);
}

}  // namespace
}  // namespace zuva::service
