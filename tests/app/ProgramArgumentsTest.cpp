// What every program says to --help and --version, a --config that names no file
// refused by each, and the station program free of the desktop's libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestDirectory.h"
#include "support/FileText.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::readFile;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
    testing::ChildProcess child(ZUVA_BIN_DIR "/" + program, args, dir.string(), {"QT_QPA_PLATFORM=offscreen"},
                                (dir / "out").string(), (dir / "err").string());
    Ran r;
    r.status = child.wait(30s);
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    return r;
}

const std::vector<std::string> kPrograms{"zuva-logger", "zuva-station", "zuva-file", "zuva-sim", "zuva-collect",
                                          "zuva-web"};

TEST(ProgramArguments, EveryProgramTellsItsVersionAndUsage) {
    const testing::TestDirectory dir("zuva-args");
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        const Ran version = run(dir.path(), program, {"--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_TRUE(std::regex_match(version.out, std::regex(program + " [0-9]+\\.[0-9]+(\\.[0-9]+)?\\+git[0-9]+\n")))
            << version.out;
        const Ran help = run(dir.path(), program, {"--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("usage: " + program, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    }
}

// A typo in a unit must not start a recorder on defaults: exit status 1, one line,
// nothing created (no settings file at exit, no event log in the working directory).
TEST(ProgramArguments, AConfigThatNamesNoFileIsRefusedByEveryProgram) {
    const testing::TestDirectory dir("zuva-args");
    const fs::path missing = dir.path() / "sitee.ini";
    const std::string refused = "the settings file " + missing.string() + " named by --config does not exist\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases{
        {"zuva-station", {"--config", missing.string()}, "zuva-station: " + refused},
        {"zuva-station", {"--config=" + missing.string(), "--every-hour"}, "zuva-station: " + refused},
        {"zuva-logger", {"--headless", "--config", missing.string()}, "zuva-logger: " + refused},
        {"zuva-logger", {"--config", missing.string()}, "zuva-logger: " + refused},
        {"zuva-collect", {"--config", missing.string(), "--status"},
         "zuva-collect: cannot read the settings file " + missing.string() + ": No such file or directory\n"},
        {"zuva-web", {"--config", missing.string(), "--archive", dir.path().string()}, "zuva-web: " + refused},
        {"zuva-file", {"iaga", "--config", missing.string(), "x.zuv"}, "zuva-file: " + missing.string() + ": not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.front());
        const Ran r = run(dir.path(), c.program, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_FALSE(fs::exists(dir.path() / "zuva.log"));
    }
    // A directory in the file's place is no settings file either.
    const Ran r = run(dir.path(), "zuva-station", {"--config", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zuva-station: the settings file " + dir.path().string() + " named by --config is a directory\n");
}

TEST(ProgramArguments, TheStationRefusesWhatOnlyTheWindowDoes) {
    const testing::TestDirectory dir("zuva-args");
    const Ran r = run(dir.path(), "zuva-station", {"day.zuv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("zuva-station: zuva-station records only; data files open in zuva-logger's viewer "
                          "(given: 'day.zuv')\nusage: zuva-station",
                          0),
              0u)
        << r.err;
}

// A station PC has no desktop: the station program loads QtCore and nothing of Qt's
// Gui, Widgets, X11, OpenGL or fonts.
TEST(ProgramArguments, TheStationProgramLinksNoDesktopLibrary) {
    const testing::TestDirectory dir("zuva-args");
    testing::ChildProcess ldd("/usr/bin/ldd", {ZUVA_BIN_DIR "/zuva-station"}, dir.path().string(), {},
                              (dir.path() / "out").string(), (dir.path() / "err").string());
    ASSERT_EQ(ldd.wait(30s), 0) << readFile(dir.path() / "err");
    const std::string libraries = readFile(dir.path() / "out");
    EXPECT_NE(libraries.find("libQt6Core.so.6"), std::string::npos) << libraries;
    for (const char* desktop : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libOpenGL",
                                "libfontconfig", "libfreetype", "libQt6DBus"}) {
        EXPECT_EQ(libraries.find(desktop), std::string::npos) << desktop << " in\n" << libraries;
    }
}

}  // namespace
}  // namespace zuva::app
