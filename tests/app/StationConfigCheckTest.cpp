// zuva-station --check-config: each problem of a station's settings named on its line,
// a good file accepted, and what fails a start under the unit (--before-start).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestDirectory.h"
#include "app/StationConfigCheck.h"
#include "serial/PtyTestSupport.h"
#include "support/FileText.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::readFile;

// A CA certificate made by openssl for the check to load.
fs::path makeCertificate(const fs::path& dir) {
    const fs::path key = dir / "ca.key";
    const fs::path cert = dir / "ca.pem";
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                "-subj /CN=zuva-test-ca -keyout '" + key.string() + "' -out '" + cert.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return cert;
}

class StationConfigCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.path() / "data";
        fs::create_directory(data);
        password = dir.path() / "password";
        std::ofstream(password) << "secret\n";
        fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
        ca = makeCertificate(dir.path());
        ASSERT_FALSE(ca.empty()) << "openssl could not make a certificate";
    }

    // A station's settings that are all well, with `extra` lines added to the end of
    // the named section (or the whole text replaced when section is empty).
    std::string goodText() const {
        return "[Config]\nComPort=" + port.path() + "\nGain=1\nsensitivity=2,393E-5\nSamplingRate=8\nStart=Yes\n"
               "OutputDirectory=" + data.string() + "\n\n[Station]\nIagaCode=abc\nName=Test\nLatitude=52.1\n"
               "Longitude=13.5\nElevation=80\nDataType=variation\nIagaOutput=Yes\n\n[Mqtt]\nHost=127.0.0.1\n"
               "Port=8883\nUsername=station\nPasswordFile=" + password.string() + "\nCaFile=" + ca.string() +
               "\nLevel=2\nSecondsPerMessage=10\nQueueMegabytes=256\n\n[TForm1]\nLeft=1\nTop=2\nWidth=843\nHeight=722\n"
               "Maximized=0\n";
    }

    // The findings of a settings file with this text, as the check prints them.
    std::vector<std::string> check(const std::string& text) {
        const fs::path ini = dir.path() / "site.ini";
        std::ofstream(ini) << text;
        std::vector<std::string> lines;
        for (const auto& f : StationConfigCheck::check(ini.string())) {
            lines.push_back(StationConfigCheck::format("site.ini", f));
        }
        return lines;
    }

    // The one finding of a settings file with this text; when there is not exactly
    // one, the list of them all, which no expected line equals.
    std::string onlyFinding(const std::string& text) {
        const std::vector<std::string> lines = check(text);
        return lines.size() == 1 ? lines[0] : "not one finding: " + ::testing::PrintToString(lines);
    }

    std::string replaced(const std::string& from, const std::string& to) const {
        std::string text = goodText();
        const auto at = text.find(from);
        if (at == std::string::npos) throw std::logic_error("no " + from);
        return text.replace(at, from.size(), to);
    }

    testing::TestDirectory dir{"zuva-check"};
    // A pseudo-terminal stands in for the serial port, as the simulator's does.
    serial::testing::PtyPair port;
    fs::path data, password, ca;
};

TEST_F(StationConfigCheckTest, AGoodFileHasNoFinding) {
    EXPECT_EQ(check(goodText()), std::vector<std::string>{});
    // The ImagCDF keys of [Station] as well.
    EXPECT_EQ(check(replaced("IagaOutput=Yes\n",
                             "IagaOutput=Yes\nImagCdfOutput=Yes\nImagCdfGzip=Yes\nTermsOfUse=CC BY 4.0\n")),
              std::vector<std::string>{});
}

// The packaged example comments every key out; each one, once set, is a key the
// check knows in its section.
TEST_F(StationConfigCheckTest, EveryKeyOfTheExampleSettingsIsKnown) {
    std::istringstream example(readFile(ZUVA_SOURCE_DIR "/dist/station/example.ini"));
    std::string text, line;
    int keys = 0;
    while (std::getline(example, line)) {
        const auto equals = line.find('=');
        const bool key = line.size() > 1 && line[0] == ';' && std::isalpha(static_cast<unsigned char>(line[1])) &&
                         equals != std::string::npos && line.find(' ') > equals;
        if (key) ++keys;
        text += (key ? line.substr(1) : line) + "\n";
    }
    EXPECT_GE(keys, 28);
    for (const std::string& finding : check(text)) {
        EXPECT_EQ(finding.find("unknown"), std::string::npos) << finding;
        EXPECT_EQ(finding.find("given a second time"), std::string::npos) << finding;
    }
}

struct FileFault {
    const char* name;
    const char* from;  // text of the good file
    const char* to;    // replaced by this
    const char* line;  // the one finding expected
};

std::ostream& operator<<(std::ostream& out, const FileFault& f) { return out << f.name; }

class StationConfigFileFault : public StationConfigCheckTest, public ::testing::WithParamInterface<FileFault> {};

TEST_P(StationConfigFileFault, IsNamedOnItsLineAsAnError) {
    const FileFault& f = GetParam();
    EXPECT_EQ(onlyFinding(replaced(f.from, f.to)), f.line);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StationConfigFileFault,
    ::testing::Values(
        FileFault{"MisspeltKey", "Gain=1", "Gian=1",
                  "site.ini:3: error: unknown key Gian in [Config]; the nearest known one is Gain"},
        FileFault{"KeyInTheWrongSection", "IagaOutput=Yes", "IagaOutput=Yes\nQueueDays=3",
                  "site.ini:17: error: unknown key QueueDays in [Station]; it belongs in [Mqtt]"},
        FileFault{"MisspeltSection", "[Station]", "[Statoin]",
                  "site.ini:9: error: unknown section [Statoin]; the nearest known one is [Station]"},
        FileFault{"SectionTwice", "[TForm1]", "[Mqtt]\nHost=other\n[TForm1]",
                  "site.ini:28: error: section [Mqtt] is given a second time; only the first is read"},
        FileFault{"KeyTwice", "Gain=1", "Gain=1\nGAIN=2",
                  "site.ini:4: error: Gain is given a second time in [Config]; only the first is read"},
        FileFault{"KeyBeforeAnySection", "[Config]", "Gain=1\n[Config]",
                  "site.ini:1: error: Gain=1 stands before any section and is not read"},
        FileFault{"GainOutOfRange", "Gain=1", "Gain=4",
                  "site.ini:3: error: Gain=4 is out of range: 0 (gain 1), 1 (10), 2 (100) or 3 (1000)"},
        FileFault{"GainNoNumber", "Gain=1", "Gain=x",
                  "site.ini:3: error: Gain=x is out of range: 0 (gain 1), 1 (10), 2 (100) or 3 (1000)"},
        FileFault{"SamplingRateOutOfRange", "SamplingRate=8", "SamplingRate=258",
                  "site.ini:5: error: SamplingRate=258 is out of range: 0 (1 Hz) to 8 (256 Hz); the station would "
                  "record at 4 Hz"},
        FileFault{"SensitivityNoNumber", "sensitivity=2,393E-5", "sensitivity=2,3,9",
                  "site.ini:4: error: sensitivity=2,3,9 is out of range: a number above 0 in nT per bit (such as "
                  "2.393E-5); the station would take 1"},
        FileFault{"SensitivityNegative", "sensitivity=2,393E-5", "sensitivity=-1",
                  "site.ini:4: error: sensitivity=-1 is out of range: a number above 0 in nT per bit (such as "
                  "2.393E-5); the station would take 1"},
        FileFault{"StartLowerCase", "Start=Yes", "Start=yes",
                  "site.ini:6: error: Start=yes is neither Yes nor Not (letter case counts); the recording would "
                  "not start by itself"},
        FileFault{"IagaCodeWithADigit", "IagaCode=abc", "IagaCode=AB1",
                  "site.ini:10: error: Station setting IagaCode=AB1 not taken: three letters are needed"},
        FileFault{"IagaCodeTooLong", "IagaCode=abc", "IagaCode=ABCD",
                  "site.ini:10: error: Station setting IagaCode=ABCD not taken: three letters are needed"},
        FileFault{"LatitudeOutOfRange", "Latitude=52.1", "Latitude=91",
                  "site.ini:12: error: Station setting Latitude=91 not taken: a number from -90 to 90 is needed"},
        FileFault{"MqttPortOutOfRange", "Port=8883", "Port=70000",
                  "site.ini:20: error: Mqtt setting Port=70000 not taken: a whole number from 1 to 65535 is "
                  "needed; using 8883"},
        FileFault{"CaFileMissing", "CaFile=", "CaFile=/nonexistent/ca.pem\n#",
                  "site.ini:23: error: Mqtt CaFile /nonexistent/ca.pem cannot be read: No such file or directory; "
                  "publishing to 127.0.0.1:8883 cannot start"},
        FileFault{"OldQueueDays", "QueueMegabytes=256", "QueueDays=7",
                  "site.ini:26: warning: Mqtt setting QueueDays=7 read as QueueMegabytes=280 (40 MB a day); "
                  "QueueMegabytes replaces QueueDays"}),
    [](const ::testing::TestParamInfo<FileFault>& row) { return std::string(row.param.name); });

TEST_F(StationConfigCheckTest, APasswordFileOthersMayReadIsRefused) {
    fs::permissions(password, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    EXPECT_EQ(onlyFinding(goodText()), "site.ini:22: error: Mqtt PasswordFile " + password.string() +
                                           " refused: others may read it; make it readable by its owner alone "
                                           "(chmod 600 " + password.string() + "); publishing to 127.0.0.1:8883 cannot start");
}

TEST_F(StationConfigCheckTest, ACaFileThatDoesNotLoadIsRefused) {
    // The first certificate whole, the second cut in its middle; then none at all.
    const std::string pem = readFile(ca);
    std::ofstream(ca) << pem << pem.substr(0, pem.size() / 2) << "\n-----END CERTIFICATE-----\n";
    const std::string cut = onlyFinding(goodText());
    EXPECT_EQ(cut.rfind("site.ini:23: error: Mqtt CaFile " + ca.string() + " certificate 2 does not load: ", 0), 0u)
        << cut;
    std::ofstream(ca) << "not a certificate\n";
    EXPECT_EQ(onlyFinding(goodText()), "site.ini:23: error: Mqtt CaFile " + ca.string() +
                                           " holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\")");
}

TEST_F(StationConfigCheckTest, APortOrDirectoryNotThereIsAWarning) {
    const std::string text = replaced("ComPort=" + port.path(), "ComPort=/dev/zuva-no-such-port");
    std::string both = text;
    both.replace(both.find("OutputDirectory=" + data.string()), data.string().size() + 16,
                 "OutputDirectory=" + (data / "later").string());
    const auto lines = check(both);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "site.ini:2: warning: the port /dev/zuva-no-such-port is not there; the station waits for it",
                         "site.ini:7: warning: the output directory " + (data / "later").string() +
                             " is missing (No such file or directory); the station waits for it"}));
}

TEST_F(StationConfigCheckTest, APortThatIsNoSerialDeviceIsNamed) {
    EXPECT_EQ(check(replaced("ComPort=" + port.path(), "ComPort=/dev/null")),
              std::vector<std::string>{
                  "site.ini:2: warning: the port /dev/null is not a serial device: a character device of class mem"});
    EXPECT_EQ(check(replaced("ComPort=" + port.path(), "ComPort=" + password.string())),
              std::vector<std::string>{"site.ini:2: warning: the port " + password.string() +
                                       " is not a serial device: a regular file"});
    EXPECT_EQ(check(replaced("ComPort=" + port.path(), "ComPort=COM99")),
              std::vector<std::string>{
                  "site.ini:2: warning: no serial port is set (ComPort=COM99); the station records nothing until "
                  "ComPort names one"});
}

TEST_F(StationConfigCheckTest, AnOutputDirectoryThatCannotBeWrittenIsNamed) {
    if (::geteuid() == 0) {
        // Root writes everywhere; a file in the directory's place shows the check instead.
        EXPECT_EQ(check(replaced("OutputDirectory=" + data.string(), "OutputDirectory=" + password.string())),
                  std::vector<std::string>{"site.ini:7: warning: the output directory " + password.string() +
                                           " is not a directory"});
        return;
    }
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string finding = onlyFinding(goodText());
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(finding.rfind("site.ini:7: warning: the output directory " + data.string() + " is not writable by ", 0), 0u)
        << finding;
}

TEST_F(StationConfigCheckTest, AMissingFileIsOneFault) {
    const auto findings = StationConfigCheck::check((dir.path() / "none.ini").string());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].fault);
    EXPECT_EQ(StationConfigCheck::format("none.ini", findings[0]), "none.ini: error: the settings file does not exist");
}

// The program: exit status 0 for a good file, 1 for any problem; under the unit
// (--before-start) a port or directory not there yet lets the start go on, a fault of
// the file stops it; the lines go to standard error, for the journal.
TEST_F(StationConfigCheckTest, TheProgramsExitStatusTellsWhetherTheStartMayGoOn) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> args;
        int status;
    };
    const std::string waiting = replaced("ComPort=" + port.path(), "ComPort=/dev/zuva-no-such-port");
    const std::string faulty = replaced("Gain=1", "Gian=1");
    const std::vector<Case> cases{
        {"good", goodText(), {}, 0},
        {"good before start", goodText(), {"--before-start"}, 0},
        {"port missing", waiting, {}, 1},
        {"port missing before start", waiting, {"--before-start"}, 0},
        {"fault", faulty, {}, 1},
        {"fault before start", faulty, {"--before-start"}, 1},
    };
    const fs::path ini = dir.path() / "site.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ini) << c.text;
        std::vector<std::string> args{"--check-config", ini.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testing::ChildProcess station(ZUVA_BIN_DIR "/zuva-station", args, dir.path().string(), {},
                                      (dir.path() / "out").string(), (dir.path() / "err").string());
        EXPECT_EQ(station.wait(20s), c.status) << readFile(dir.path() / "err");
        if (c.status == 0 && c.args.empty()) {
            EXPECT_EQ(readFile(dir.path() / "out"), ini.string() + ": no problems found\n");
            EXPECT_EQ(readFile(dir.path() / "err"), "");
        } else if (c.name == "fault") {
            EXPECT_EQ(readFile(dir.path() / "err"),
                      ini.string() + ":3: error: unknown key Gian in [Config]; the nearest known one is Gain\n");
        }
    }
}

}  // namespace
}  // namespace zuva::app
