#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "NetworkTempDir.h"
#include "network/MqttSettings.h"
#include "settings/SettingsFileAccess.h"

namespace zuva::network {
namespace {

using testing::NetworkTempDir;
using testing::writeText;

struct MqttSettingsTest : ::testing::Test {
    NetworkTempDir dir;
    std::vector<std::string> problems;
    MqttSettings read(const std::string& section, mode_t mode = 0600) {
        writeText(dir.file("zuva.ini"), "[Mqtt]\n" + section);
        ::chmod(dir.file("zuva.ini").c_str(), mode);
        return MqttSettings::read(settings::SettingsFile(dir.file("zuva.ini")), problems);
    }
    std::string passwordFile(const std::string& text, mode_t mode) {
        const std::string path = dir.file("pass");
        writeText(path, text);
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(MqttSettingsTest, DefaultsAndThePortThatFollowsTls) {
    const auto off = read("");
    EXPECT_FALSE(off.enabled());
    EXPECT_EQ(off.port, 1883);
    EXPECT_EQ(off.level, 1);
    EXPECT_EQ(off.secondsPerMessage, 10);
    EXPECT_EQ(off.queueMegabytes, 256u);
    writeText(dir.file("ca.crt"), "x");
    const auto tls = read("Host=broker.example\nUsername=abc\nPassword=pw\nCaFile=" + dir.file("ca.crt") + "\n");
    EXPECT_TRUE(tls.enabled());
    EXPECT_EQ(tls.port, 8883);
    EXPECT_EQ(tls.clientId, "abc");
    EXPECT_EQ(tls.password, "pw");
    EXPECT_EQ(tls.endpoint(), "broker.example:8883");
    const auto own = read("Host=h\nUsername=abc\nClientId=station-7\nPort=1884\nLevel=2\nSecondsPerMessage=60\nQueueMegabytes=1024\n");
    EXPECT_EQ(own.clientId, "station-7");
    EXPECT_EQ(own.port, 1884);
    EXPECT_EQ(own.level, 2);
    EXPECT_EQ(own.secondsPerMessage, 60);
    EXPECT_EQ(own.queueMegabytes, 1024u);
    EXPECT_TRUE(problems.empty());
}

TEST_F(MqttSettingsTest, QueueDaysIsReadAsFortyMegabytesADayWithOneLine) {
    EXPECT_EQ(read("Host=h\nUsername=u\nQueueDays=3\n").queueMegabytes, 120u);
    EXPECT_EQ(read("Host=h\nUsername=u\nQueueDays=3\nQueueMegabytes=500\n").queueMegabytes, 500u);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "Mqtt setting QueueDays=3 read as QueueMegabytes=120 (40 MB a day); QueueMegabytes "
                            "replaces QueueDays",
                            "Mqtt setting QueueDays=3 ignored: QueueMegabytes replaces it"}));
}

TEST_F(MqttSettingsTest, ValuesOutOfRangeKeepTheirDefaultWithOneLineEach) {
    const auto s = read("Host=h\nUsername=u\nPort=70000\nSecondsPerMessage=0\nQueueMegabytes=x\nLevel=5\n");
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.secondsPerMessage, 10);
    EXPECT_EQ(s.queueMegabytes, 256u);
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "Mqtt setting Port=70000 not taken: a whole number from 1 to 65535 is needed; using 1883",
                  "Mqtt setting Level=5 not taken: a whole number from 1 to 4 is needed; using 1",
                  "Mqtt setting SecondsPerMessage=0 not taken: a whole number from 1 to 60 is needed; using 10",
                  "Mqtt setting QueueMegabytes=x not taken: a whole number from 1 to 1048576 is needed; using 256"}));
}

TEST_F(MqttSettingsTest, APasswordFileOthersMayReadIsRefusedAndKeepsTheConnectionFromStarting) {
    const std::string path = passwordFile("secret\n", 0644);
    const auto s = read("Host=h\nUsername=u\nPasswordFile=" + path + "\n");
    EXPECT_TRUE(s.enabled());
    EXPECT_FALSE(s.usable());
    EXPECT_TRUE(s.password.empty());
    EXPECT_EQ(s.blocked, "Mqtt PasswordFile " + path +
                             " refused: others may read it; make it readable by its owner alone (chmod 600 " + path +
                             ")");
    EXPECT_TRUE(problems.empty());
}

TEST_F(MqttSettingsTest, AnOwnerOnlyPasswordFileGivesItsFirstLine) {
    const std::string path = passwordFile("secret\r\nsecond line\n", 0600);
    const auto s = read("Host=h\nUsername=u\nPassword=ignored\nPasswordFile=" + path + "\n");
    EXPECT_TRUE(s.usable());
    EXPECT_EQ(s.password, "secret");
    EXPECT_TRUE(problems.empty());
}

TEST_F(MqttSettingsTest, MissingFilesAndNamesKeepTheConnectionFromStartingWithAReason) {
    const auto noFile = read("Host=h\nUsername=u\nPasswordFile=" + dir.file("none") + "\n");
    const auto noCa = read("Host=h\nUsername=u\nCaFile=" + dir.file("none.crt") + "\n");
    const auto noUser = read("Host=h\n");
    for (const MqttSettings* s : {&noFile, &noCa, &noUser}) {
        EXPECT_TRUE(s->enabled());
        EXPECT_FALSE(s->usable());
    }
    EXPECT_EQ(noFile.blocked, "Mqtt PasswordFile " + dir.file("none") + " cannot be read: No such file or directory");
    EXPECT_EQ(noCa.blocked, "Mqtt CaFile " + dir.file("none.crt") + " cannot be read: No such file or directory");
    EXPECT_EQ(noUser.blocked, "Mqtt setting Username (or ClientId) is empty");
    EXPECT_TRUE(problems.empty());
    // Without a host nothing is published and nothing is blocked.
    EXPECT_TRUE(read("PasswordFile=" + dir.file("none") + "\n").blocked.empty());
}

struct IniModeCase {
    const char* name;
    mode_t mode;
    const char* refusal;  // empty: the password is taken
};

void PrintTo(const IniModeCase& c, std::ostream* os) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    *os << "mode " << mode;
}

class PasswordInSettingsFile : public ::testing::TestWithParam<IniModeCase> {};

// A password in the settings file only while other users can neither read nor change
// it; otherwise one line names the file and its mode, and the broker is not contacted.
TEST_P(PasswordInSettingsFile, IsTakenOnlyFromAFileOthersCannotReach) {
    NetworkTempDir dir;
    const std::string path = dir.file("zuva.ini");
    writeText(path, "[Mqtt]\nHost=h\nUsername=u\nPassword=pw\n");
    ::chmod(path.c_str(), GetParam().mode);
    std::vector<std::string> problems;
    const auto s = MqttSettings::read(settings::SettingsFile(path), problems);
    if (std::string(GetParam().refusal).empty()) {
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(s.password, "pw");
        EXPECT_FALSE(s.passwordRefused);
        return;
    }
    EXPECT_EQ(problems, (std::vector<std::string>{"Mqtt Password in " + path + " refused: " + GetParam().refusal +
                                                  "; make it readable and writable by its owner (and group) alone "
                                                  "(chmod 600 " + path + ") or give the password in a PasswordFile; "
                                                  "h:1883 is not contacted until then"}));
    EXPECT_TRUE(s.password.empty());
    EXPECT_TRUE(s.passwordRefused);
    EXPECT_TRUE(s.enabled());  // a station keeps queueing its messages
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PasswordInSettingsFile,
    ::testing::Values(IniModeCase{"Owner0600", 0600, ""}, IniModeCase{"Group0640", 0640, ""},
                      IniModeCase{"GroupWrites0660", 0660, ""},
                      IniModeCase{"OthersRead0644", 0644, "other users may read the file (mode 0644)"},
                      IniModeCase{"AnyoneWrites0666", 0666, "other users may read the file (mode 0666)"},
                      IniModeCase{"OthersWrite0602", 0602, "other users may change the file (mode 0602)"}),
    [](const ::testing::TestParamInfo<IniModeCase>& param) { return std::string(param.param.name); });

TEST(SettingsFileAccessTest, AFileAnyUserMayChangeIsWarnedAbout) {
    NetworkTempDir dir;
    const std::string path = dir.file("zuva.ini");
    writeText(path, "[Config]\n");
    ::chmod(path.c_str(), 0666);
    EXPECT_EQ(settings::SettingsFileAccess::othersMayWrite(path),
              "Warning: any user may change the settings file " + path +
                  " (mode 0666); it names the output directory and the broker: make it writable by its owner alone "
                  "(chmod o-w " + path + ")");
    ::chmod(path.c_str(), 0664);
    EXPECT_EQ(settings::SettingsFileAccess::othersMayWrite(path), std::nullopt);
    EXPECT_EQ(settings::SettingsFileAccess::othersMayWrite(dir.file("missing.ini")), std::nullopt);
}

// A password file given through a link: the link is followed once and its target
// checked; the messages name the target; a link to a link is refused.
TEST_F(MqttSettingsTest, APasswordFileLinkIsFollowedOnceAndItsTargetChecked) {
    const std::string target = passwordFile("secret\n", 0600);
    const std::string link = dir.file("pass-link");
    ASSERT_EQ(::symlink("pass", link.c_str()), 0);
    EXPECT_EQ(read("Host=h\nUsername=u\nPasswordFile=" + link + "\n").password, "secret");
    EXPECT_TRUE(problems.empty());

    ::chmod(target.c_str(), 0644);
    const auto open = read("Host=h\nUsername=u\nPasswordFile=" + link + "\n");
    EXPECT_FALSE(open.usable());
    EXPECT_EQ(open.blocked, "Mqtt PasswordFile " + link + " (a link to " + target +
                                ") refused: others may read it; make it readable by its owner alone (chmod 600 " +
                                target + ")");
    EXPECT_TRUE(problems.empty());
    const std::string chain = dir.file("pass-chain");
    ASSERT_EQ(::symlink(link.c_str(), chain.c_str()), 0);
    EXPECT_EQ(read("Host=h\nUsername=u\nPasswordFile=" + chain + "\n").blocked,
              "Mqtt PasswordFile " + chain + " (a link to " + link +
                  ") cannot be read: the link leads to another link, which is not followed");
}

}  // namespace
}  // namespace zuva::network
