#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MosquittoBroker.h"
#include "NetworkTempDir.h"
#include "TlsBrokerSuite.h"
#include "network/Collector.h"
#include "network/StationPublisher.h"
#include "products/IagaChecker.h"
#include "products/IagaFileReader.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"

namespace zuva::network {
namespace {

using products::FieldValue;
using products::Interval;
using testing::MosquittoBroker;
using testing::NetworkTempDir;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14T00:00:00

class CollectorBroker : public testing::TlsBrokerSuite {
protected:
    StationPublisher::Config station(const std::string& code) const {
        StationPublisher::Config c;
        c.mqtt = login(MosquittoBroker::kUser, MosquittoBroker::kPassword);
        c.mqtt.clientId = "station-" + code;
        c.mqtt.secondsPerMessage = 4;
        c.code = code;
        c.metadata.name = "Station " + code;
        c.queueDirectory = dir.file("queue-" + code);
        c.maxRetryPause = std::chrono::milliseconds(300);
        return c;
    }
    CollectorSettings collectorSettings() const {
        CollectorSettings s;
        s.mqtt = login(MosquittoBroker::kCollector, MosquittoBroker::kCollectorPassword);
        s.mqtt.clientId = "collector-" + std::to_string(::getpid()) + "-" + dir.path().filename().string();
        s.limits.acceptDays = 100000;  // the test's fixed dates stay in the window
        return s;
    }
    static bool waitFor(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    static double xAt(std::int64_t t) { return 20000.0 + static_cast<double>(t % 1000) * 0.01; }
    static void feed(StationPublisher& p, std::int64_t from, std::int64_t to) {
        for (std::int64_t t = from; t < to; ++t) p.valueReady(Interval::Second, FieldValue{t, xAt(t), -5.5, 40000});
    }
    // Waits until the archive file holds `count` records with a value.
    static bool waitValues(const std::string& path, std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(path)) {
                std::size_t present = 0;
                try {
                    for (const auto& r : products::IagaFileReader::readFile(path).records)
                        present += std::isnan(r.x) ? 0 : 1;
                } catch (const std::exception&) {
                }
                if (present >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The collector's log lines as its threads hand them over, in `log`.
    std::function<void(const std::string&)> collectLog() {
        return [this](const std::string& l) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(l);
        };
    }

    NetworkTempDir dir;
    std::vector<std::string> log;
    std::mutex logMutex;
};

TEST_F(CollectorBroker, TwoStationsAndACollectorRestartGiveCompleteDayFiles) {
    const std::string out = dir.file("archive");
    std::filesystem::create_directories(out);
    const auto collect = collectLog();
    auto collector = std::make_unique<Collector>(collectorSettings(), out, collect, std::chrono::milliseconds(300));
    collector->start();
    ASSERT_TRUE(waitFor([&] { return collector->isSubscribed(); }));
    StationPublisher abc(station("ABC"));
    StationPublisher xyz(station("XYZ"));
    abc.start();
    xyz.start();
    feed(abc, kDay, kDay + 40);
    feed(xyz, kDay, kDay + 20);
    const std::string abcFile = out + "/abc/abc20260314vsec.sec";
    ASSERT_TRUE(waitValues(abcFile, 40));
    ASSERT_TRUE(waitValues(out + "/xyz/xyz20260314vsec.sec", 20));

    // The collector goes away; its persistent session keeps what comes meanwhile.
    collector->stop();
    collector.reset();
    feed(abc, kDay + 40, kDay + 80);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (abc.pending() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(abc.pending(), 0u);
    collector = std::make_unique<Collector>(collectorSettings(), out, collect, std::chrono::milliseconds(300));
    collector->start();
    ASSERT_TRUE(waitValues(abcFile, 80));
    abc.stop();
    xyz.stop();
    collector->stop();

    const auto file = products::IagaFileReader::readFile(abcFile);
    ASSERT_EQ(file.records.size(), 80u);
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        EXPECT_EQ(file.records[i].time, kDay + static_cast<std::int64_t>(i));
        EXPECT_NEAR(file.records[i].x, xAt(kDay + static_cast<std::int64_t>(i)), 0.005);
        EXPECT_EQ(file.records[i].y, -5.5);
    }
    EXPECT_EQ(file.header.stationName, "Station ABC");
    EXPECT_TRUE(products::IagaChecker::checkFile(abcFile).empty());
    std::lock_guard<std::mutex> lock(logMutex);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Connected to the MQTT broker 127.0.0.1:" + std::to_string(broker_->port()));
    EXPECT_EQ(log[1], "Subscribed to impf/#, zuva/+/status and zuva/+/answer");
}

TEST_F(CollectorBroker, WithImagCdfAnEndedDayIsWrittenWhileTheMessagesGoOn) {
    const std::string out = dir.file("archive");
    std::filesystem::create_directories(out);
    const auto collect = collectLog();
    CollectorSettings settings = collectorSettings();
    settings.imagCdf = true;
    auto collector = std::make_unique<Collector>(settings, out, collect, std::chrono::milliseconds(300));
    collector->start();
    ASSERT_TRUE(waitFor([&] { return collector->isSubscribed(); }));
    StationPublisher abc(station("ABC"));
    abc.start();
    feed(abc, kDay, kDay + 20);
    feed(abc, kDay + 86400, kDay + 86420);  // the next day begins: the first is written
    const std::string cdfFile = out + "/abc/abc_20260314_pt1s_1.cdf";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(cdfFile); }));
    feed(abc, kDay + 86420, kDay + 86460);
    ASSERT_TRUE(waitValues(out + "/abc/abc20260315vsec.sec", 60));
    abc.stop();
    collector->stop();
    collector.reset();

    const auto leaps = products::cdf::LeapSecondTable::builtIn();
    const products::ImagCdfDay day = products::ImagCdfFormat::fromCdf(products::cdf::CdfReader::readFile(cdfFile), leaps);
    for (std::int64_t k = 0; k < 20; ++k) EXPECT_NEAR(day.values[0][static_cast<std::size_t>(k)], xAt(kDay + k), 0.005);
    EXPECT_TRUE(std::isnan(day.values[0][20]));
    EXPECT_FALSE(std::filesystem::exists(out + "/abc/abc_20260315_pt1s_1.cdf"));  // its day has not ended
    std::lock_guard<std::mutex> lock(logMutex);
    for (const std::string& l : log) EXPECT_EQ(l.find("ImagCDF"), std::string::npos) << l;
}

// The collector program: the archive while it runs, and --status from the retained messages.
TEST_F(CollectorBroker, ZuvaCollectWritesTheArchiveAndShowsTheStatus) {
    const std::string out = dir.file("archive");
    std::filesystem::create_directories(out);
    const std::string passwordFile = dir.file("collector.pass");
    testing::writeText(passwordFile, std::string(MosquittoBroker::kCollectorPassword) + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    const std::string config = dir.file("collect.ini");
    testing::writeText(config, "[Mqtt]\nHost=127.0.0.1\nPort=" + std::to_string(broker_->port()) +
                                   "\nUsername=collector\nPasswordFile=" + passwordFile + "\nCaFile=" +
                                   broker_->certificates().ca + "\nClientId=zuva-collect-test-" +
                                   std::to_string(::getpid()) + "\n[Collector]\nAcceptDays=100000\nHeal=No\n");
    const std::string errors = dir.file("collect.err");
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen(errors.c_str(), "w", stderr)) _exit(126);
        ::execl(ZUVA_BIN_DIR "/zuva-collect", "zuva-collect", "--config", config.c_str(), "--out", out.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(waitFor([&] { return testing::readText(errors).find("Subscribed to impf/#") != std::string::npos; }));
    StationPublisher abc(station("ABC"));
    abc.start();
    StationStatus status;
    status.time = kDay + 12;
    status.recording = true;
    status.lastSecond = kDay + 11;
    abc.setStatus(status);
    feed(abc, kDay, kDay + 12);
    abc.valueReady(Interval::Minute, FieldValue{kDay, 1, 2, 3});
    const bool written = waitValues(out + "/abc/abc20260314vsec.sec", 12) && waitValues(out + "/abc/abc20260314vmin.min", 1);
    ::kill(child, SIGTERM);
    int code = -1;
    ::waitpid(child, &code, 0);
    ASSERT_TRUE(written) << testing::readText(errors);
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << testing::readText(errors);
    const std::string stderrText = testing::readText(errors);
    EXPECT_NE(stderrText.find("zuva-collect: Collecting from 127.0.0.1:" + std::to_string(broker_->port())),
              std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("zuva-collect: Stopped: "), std::string::npos) << stderrText;
    // Heal=No: no answers subscribed, and the start line says it.
    EXPECT_NE(stderrText.find("zuva-collect: Subscribed to impf/# and zuva/+/status\n"), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("; not asking the stations for what it lacks (Heal=No)\n"), std::string::npos)
        << stderrText;
    EXPECT_EQ(stderrText.find(MosquittoBroker::kCollectorPassword), std::string::npos);

    // --status: the retained status of ABC, its lag measured against this moment.
    const std::string statusOut = dir.file("status.out");
    const std::string command = std::string(ZUVA_BIN_DIR) + "/zuva-collect --config " + config + " --status > " +
                                statusOut + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::readText(statusOut);
    const std::string lines = testing::readText(statusOut);
    EXPECT_TRUE(lines.starts_with("abc  recording  last second 2026-03-14T00:00:11  lag ")) << lines;
    abc.stop();
}

TEST(CollectorSettingsTest, ShareMakesASharedSubscription) {
    NetworkTempDir dir;
    testing::writeText(dir.file("c.ini"), "[Mqtt]\nHost=broker\nUsername=c1\nPassword=x\n[Collector]\nShare=archive\n");
    ::chmod(dir.file("c.ini").c_str(), 0600);
    std::vector<std::string> problems;
    const auto s = CollectorSettings::read(settings::SettingsFile(dir.file("c.ini")), problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.dataTopic(), "$share/archive/impf/#");
    testing::writeText(dir.file("d.ini"), "[Mqtt]\nHost=broker\nUsername=c1\n[Collector]\nShare=a/b\n");
    const auto d = CollectorSettings::read(settings::SettingsFile(dir.file("d.ini")), problems);
    EXPECT_EQ(d.dataTopic(), "impf/#");
    EXPECT_EQ(problems, (std::vector<std::string>{"Collector setting Share=a/b not taken: a name without '/', '+' or '#' is needed"}));
}

struct HealCase {
    const char* name;
    std::string collector;  // section [Collector]
    bool heal;
    int days;
    std::vector<std::string> problems;
};

void PrintTo(const HealCase& c, std::ostream* os) { *os << c.name; }

class CollectorHealSettings : public ::testing::TestWithParam<HealCase> {};

// Healing is on by default, off by default in a shared subscription (one of the
// collectors is given Heal=Yes), and reaches back HealDays days, never further than
// AcceptDays.
TEST_P(CollectorHealSettings, HealAndHealDays) {
    const HealCase& c = GetParam();
    NetworkTempDir dir;
    testing::writeText(dir.file("c.ini"), "[Collector]\n" + c.collector);
    std::vector<std::string> problems;
    const auto s = CollectorSettings::read(settings::SettingsFile(dir.file("c.ini")), problems);
    EXPECT_EQ(s.heal, c.heal);
    EXPECT_EQ(s.healDays, c.days);
    EXPECT_EQ(problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorHealSettings,
    ::testing::Values(
        HealCase{"Defaults", "", true, 7, {}},
        HealCase{"SharedSubscription", "Share=archive\n", false, 7, {}},
        HealCase{"SharedAndChosen", "Share=archive\nHeal=yes\nHealDays=30\n", true, 30, {}},
        HealCase{"SwitchedOff", "Heal=No\n", false, 7, {}},
        HealCase{"Unclear", "Heal=maybe\nHealDays=0\n", true, 7,
                 {"Collector setting Heal=maybe not taken: Yes or No is needed; using Yes",
                  "Collector setting HealDays=0 not taken: a whole number from 1 to 400 is needed; using 7"}},
        HealCase{"BeyondAcceptDays", "AcceptDays=5\nHealDays=6\n", true, 5,
                 {"Collector setting HealDays=6 not taken: a whole number from 1 to 5 is needed; using 5"}}),
    [](const ::testing::TestParamInfo<HealCase>& p) { return std::string(p.param.name); });

TEST(CollectorSettingsTest, TheArchiveLimitsAndTheirDefaults) {
    NetworkTempDir dir;
    testing::writeText(dir.file("c.ini"), "[Collector]\nMaxStations=50\nNewDaysPerHour=2\nAcceptDays=30\n"
                                          "QuarantineMegabytes=3\n");
    std::vector<std::string> problems;
    const auto s = CollectorSettings::read(settings::SettingsFile(dir.file("c.ini")), problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.limits.maxStations, 50u);
    EXPECT_EQ(s.limits.newDaysPerHour, 2u);
    EXPECT_EQ(s.limits.acceptDays, 30u);
    EXPECT_EQ(s.limits.quarantineBytes, 3u * 1024 * 1024);
    testing::writeText(dir.file("d.ini"), "[Collector]\nMaxStations=0\nNewDaysPerHour=-1\n");
    const auto d = CollectorSettings::read(settings::SettingsFile(dir.file("d.ini")), problems);
    EXPECT_EQ(d.limits.maxStations, 1000u);
    EXPECT_EQ(d.limits.newDaysPerHour, 4u);
    EXPECT_EQ(d.limits.acceptDays, 400u);
    EXPECT_EQ(d.limits.quarantineBytes, 16u * 1024 * 1024);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "Collector setting MaxStations=0 not taken: a whole number from 1 to 100000 is needed; using 1000",
                            "Collector setting NewDaysPerHour=-1 not taken: a whole number from 1 to 1000 is needed; "
                            "using 4"}));
}

}  // namespace
}  // namespace zuva::network
