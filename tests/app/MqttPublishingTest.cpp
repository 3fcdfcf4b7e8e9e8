// zuva-logger --headless against zuva-sim, publishing to a real mosquitto (TLS and
// passwords) while a collector writes the archive: the broker stopped for 30 s and
// the logger killed with SIGKILL and restarted during the run lose no second.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../service/NotifySocket.h"
#include "ChildProcess.h"
#include "TestDirectory.h"
#include "HeadlessRun.h"
#include "SimJournal.h"
#include "SimulatedUnit.h"
#include "network/Collector.h"
#include "network/MosquittoBroker.h"
#include "network/TestSubscriber.h"
#include "products/IagaChecker.h"
#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "support/WaitFor.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using network::testing::MosquittoBroker;
using testing::readFile;

class MqttPublishing : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "data");
        fs::create_directory(dir / "archive");
    }

    // The settings of a station ABC recording at 1 Hz, publishing to the broker.
    void writeSettings(const MosquittoBroker& broker, const std::string& port, const std::string& password,
                       const std::string& caFile) {
        const fs::path passwordFile = dir / "mqtt.pass";
        std::ofstream(passwordFile) << password << "\n";
        ::chmod(passwordFile.c_str(), 0600);
        std::ofstream(dir / "zuva.ini") << testing::recorderSettings(port, 0, dir / "data")
                                        << "[Station]\nIagaCode=ABC\nName=Alpha\nIagaOutput=Yes\n"
                                        << "[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port()
                                        << "\nUsername=abc\nPasswordFile=" << passwordFile.string()
                                        << "\nCaFile=" << caFile << "\nSecondsPerMessage=1\n";
    }

    std::unique_ptr<testing::ChildProcess> startLogger(const std::string& name) {
        return testing::startHeadless(dir, env(), name);
    }
    std::unique_ptr<testing::SimulatedUnit> startSim(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--name", "mqtt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<testing::SimulatedUnit>(dir, args, env());
    }
    // The collector of the tests, subscribed.
    std::unique_ptr<network::Collector> startCollector(const MosquittoBroker& broker,
                                                       const std::string& clientId = "e2e-collector") {
        network::CollectorSettings cs;
        cs.mqtt.host = "127.0.0.1";
        cs.mqtt.port = broker.port();
        cs.mqtt.username = MosquittoBroker::kCollector;
        cs.mqtt.password = MosquittoBroker::kCollectorPassword;
        cs.mqtt.caFile = broker.certificates().ca;
        cs.mqtt.clientId = clientId;
        auto collector = std::make_unique<network::Collector>(cs, (dir / "archive").string(),
                                                              [](const std::string&) {}, 500ms);
        collector->start();
        EXPECT_TRUE(waitFor([&] { return collector->isSubscribed(); }));
        return collector;
    }
    fs::path archived() const {
        const fs::path station = stationSecondFile();
        return station.empty() ? fs::path() : dir / "archive" / "abc" / station.filename();
    }
    // Every value of the station's one-second file is in the archive, the same.
    void expectArchiveHoldsTheStationFile() {
        const auto station = valuesOf(stationSecondFile());
        ASSERT_TRUE(waitFor([&] { return valuesOf(archived()).size() >= station.size(); }, 60s))
            << valuesOf(archived()).size() << " of " << station.size();
        const auto archive = valuesOf(archived());
        EXPECT_EQ(archive.size(), station.size());
        for (const auto& [time, value] : station) {
            const auto it = archive.find(time);
            ASSERT_NE(it, archive.end()) << "second " << time << " missing in the archive";
            EXPECT_EQ(it->second.x, value.x) << time;
            EXPECT_EQ(it->second.y, value.y) << time;
            EXPECT_EQ(it->second.z, value.z) << time;
        }
    }
    std::vector<std::string> env() const { return testing::runtimeIn(dir); }

    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
        return support::waitFor(done, limit);
    }
    // The station's own one-second file, or empty while there is none.
    fs::path stationSecondFile() const {
        for (const auto& e : fs::directory_iterator(dir / "data"))
            if (e.path().string().ends_with("vsec.sec")) return e.path();
        return {};
    }
    // The values of a one-second file by time; missing ones left out.
    static std::map<std::int64_t, products::FieldValue> valuesOf(const fs::path& file) {
        std::map<std::int64_t, products::FieldValue> out;
        if (file.empty() || !fs::exists(file)) return out;
        try {
            for (const auto& r : products::IagaFileReader::readFile(file.string()).records)
                if (!std::isnan(r.x)) out[r.time] = r;
        } catch (const std::exception&) {
        }
        return out;
    }
    std::string log() const { return readFile(dir / "zuva.log"); }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    testing::TestDirectory scratch{"zuva-mqtt-e2e"};
    const fs::path dir = scratch.path();
};

TEST_F(MqttPublishing, BrokerOutageAndKilledLoggerLoseNoSecondInTheArchive) {
    MosquittoBroker broker(true);
    auto sim = startSim();
    const std::string port = sim->port();
    ASSERT_FALSE(port.empty()) << sim->errors();
    writeSettings(broker, port, MosquittoBroker::kPassword, broker.certificates().ca);

    auto collector = startCollector(broker);
    ASSERT_TRUE(collector->isSubscribed());
    network::testing::TestSubscriber status(broker, {"zuva/abc/status"}, "e2e-status");
    ASSERT_TRUE(status.waitConnected());

    auto logger = startLogger("logger1");
    // Published: a value a second reaches the archive.
    ASSERT_TRUE(waitFor([&] { return valuesOf(archived()).size() >= 5; })) << readFile(dir / "logger1.err") << log();
    ASSERT_TRUE(status.waitFor([](const auto& m) {
        for (const auto& [topic, payload] : m)
            if (payload.find("\"state\":\"recording\"") != std::string::npos) return true;
        return false;
    }));

    // The broker goes away for 30 s; halfway the logger is killed and started again.
    broker.stop();
    const auto outage = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return log().find("connection lost") != std::string::npos; })) << log();
    std::this_thread::sleep_for(15s);
    logger->signal(SIGKILL);
    ASSERT_EQ(logger->wait(10s), 128 + SIGKILL);
    logger = startLogger("logger2");
    std::this_thread::sleep_until(outage + 30s);
    ASSERT_TRUE(logger->running()) << readFile(dir / "logger2.err");
    broker.start();
    ASSERT_TRUE(waitFor([&] { return log().find(" messages sent late") != std::string::npos; })) << log();

    // Some more seconds after the outage (a reconnection is quick now that a refused
    // try ends at once), then the end of the run.
    const std::size_t before = valuesOf(stationSecondFile()).size();
    ASSERT_TRUE(waitFor([&] { return valuesOf(stationSecondFile()).size() >= std::max<std::size_t>(before + 5, 40); }));
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "logger2.err");
    sim->signal(SIGTERM);

    // Some 50 s recorded; values begin 7 s after the first second and the last 11 s
    // are left to the next start, as they are not final yet.
    ASSERT_GE(valuesOf(stationSecondFile()).size(), 25u);
    // Every second of the station's file, once, with the same values.
    ASSERT_NO_FATAL_FAILURE(expectArchiveHoldsTheStationFile());
    EXPECT_TRUE(products::IagaChecker::checkFile(archived().string()).empty());
    const auto records = products::IagaFileReader::readFile(archived().string()).records;
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].time, records[i - 1].time + 1);

    // The event log: gone once, back once with the messages sent late; the queue of the
    // killed run taken over; the status at the end says offline.
    const std::string text = log();
    EXPECT_EQ(count(text, "MQTT publishing to 127.0.0.1:" + std::to_string(broker.port()) + " (TLS) as abc"), 2u)
        << text;
    EXPECT_EQ(count(text, "connection lost"), 1u) << text;
    EXPECT_EQ(count(text, " unsent messages from an earlier run; they go out first"), 1u) << text;
    EXPECT_EQ(count(text, " messages sent late"), 1u) << text;
    EXPECT_EQ(text.find(MosquittoBroker::kPassword), std::string::npos);
    ASSERT_TRUE(status.waitFor([](const auto& m) { return m.back().second.find("offline") != std::string::npos; }));
    collector->stop();
}

TEST_F(MqttPublishing, ARefusedPasswordFileAndAnInstrumentClockMonthsBehindLoseNothing) {
    MosquittoBroker broker(true);
    // The instrument's clock stands months before the PC's.
    auto sim = startSim({"--start", "2026-03-14 10:20:00"});
    const std::string port = sim->port();
    ASSERT_FALSE(port.empty()) << sim->errors();
    writeSettings(broker, port, MosquittoBroker::kPassword, broker.certificates().ca);
    auto collector = startCollector(broker);

    // First run: the password file may be read by others, so it is refused; the
    // values are queued all the same.
    ::chmod((dir / "mqtt.pass").c_str(), 0644);
    auto logger = startLogger("refused");
    ASSERT_TRUE(waitFor([&] { return valuesOf(stationSecondFile()).size() >= 10; })) << log();
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "refused.err");
    const std::string refused = "Mqtt PasswordFile " + (dir / "mqtt.pass").string() +
                                " refused: others may read it; make it readable by its owner alone (chmod 600 " +
                                (dir / "mqtt.pass").string() + "); publishing to 127.0.0.1:" + std::to_string(broker.port()) +
                                " cannot start: messages wait in " + (dir / "zuva-mqtt-queue").string() +
                                " until this is mended (the file is looked at again every minute)";
    EXPECT_EQ(count(log(), refused), 1u) << log();
    EXPECT_FALSE(fs::exists(archived()));

    // Mended and started again: what was queued goes out; then the broker is away
    // for 15 s and while seven values more are made, which with the instrument's clock
    // so far behind must drop nothing.
    ::chmod((dir / "mqtt.pass").c_str(), 0600);
    logger = startLogger("mended");
    ASSERT_TRUE(waitFor([&] { return log().find(" unsent messages from an earlier run; they go out first") !=
                                     std::string::npos; }))
        << log();
    const std::size_t first = valuesOf(stationSecondFile()).size();
    ASSERT_TRUE(waitFor([&] { return valuesOf(archived()).size() >= first + 3; })) << log();
    broker.stop();
    ASSERT_TRUE(waitFor([&] { return log().find("connection lost") != std::string::npos; })) << log();
    // A value comes once the seconds 11 s after its own are in (the filter's reach), and
    // the seconds around the restart give none: a logger just started, or slowed by a
    // busy machine, may have made no value yet when 15 s are over. The outage lasts
    // until values were made while the broker was away.
    const std::size_t atOutage = valuesOf(stationSecondFile()).size();
    std::this_thread::sleep_for(15s);
    ASSERT_TRUE(waitFor([&] { return valuesOf(stationSecondFile()).size() >= atOutage + 7; })) << log();
    broker.start();
    ASSERT_TRUE(waitFor([&] { return log().find(" messages sent late") != std::string::npos; })) << log();
    const std::size_t before = valuesOf(stationSecondFile()).size();
    ASSERT_TRUE(waitFor([&] { return valuesOf(stationSecondFile()).size() >= before + 3; }));
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "mended.err");
    sim->signal(SIGTERM);

    ASSERT_GE(valuesOf(stationSecondFile()).size(), 20u);  // both runs gave values: 10 + 7 + 3 at least
    expectArchiveHoldsTheStationFile();
    EXPECT_EQ(log().find("MQTT queue full"), std::string::npos) << log();
    collector->stop();
}

TEST_F(MqttPublishing, WrongPasswordOrUntrustedCertificateGiveOneLineAndRecordingGoesOn) {
    MosquittoBroker broker(true);
    auto sim = startSim();
    const std::string port = sim->port();
    ASSERT_FALSE(port.empty()) << sim->errors();
    struct Case {
        std::string password, caFile, line;
    };
    const std::string endpoint = "MQTT broker 127.0.0.1:" + std::to_string(broker.port());
    const std::vector<Case> cases{
        {"not-the-password", broker.certificates().ca,
         endpoint + " refused the login of user abc: wrong user name or password, or not authorised"},
        {MosquittoBroker::kPassword, broker.certificates().otherCa,
         endpoint + " TLS handshake failed: the broker's certificate is not signed by the CA in " +
             broker.certificates().otherCa + " or does not name 127.0.0.1"}};
    for (const Case& c : cases) {
        fs::remove(dir / "zuva.log");
        writeSettings(broker, port, c.password, c.caFile);
        auto logger = startLogger("logger");
        // Recording goes on: the data file grows through many failed connects.
        std::uintmax_t size = 0;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& e : fs::directory_iterator(dir / "data"))
                if (e.path().extension() == ".zuv") size = fs::file_size(e.path());
            return size > 0 && count(log(), c.line) > 0;
        })) << log();
        const std::uintmax_t first = size;
        ASSERT_TRUE(waitFor([&] {
            std::uintmax_t now = 0;
            for (const auto& e : fs::directory_iterator(dir / "data"))
                if (e.path().extension() == ".zuv") now = std::max(now, fs::file_size(e.path()));
            return now > first + 5 * 20;  // five more seconds of records
        })) << log();
        logger->signal(SIGTERM);
        ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "logger.err");
        const std::string text = log();
        EXPECT_EQ(count(text, c.line), 1u) << text;
        // A broker that refuses is a warning in the journal, whatever the words.
        EXPECT_EQ(count(readFile(dir / "logger.err"), "<4>" + c.line), 1u) << readFile(dir / "logger.err");
        EXPECT_EQ(count(text, endpoint), 1u) << text;
        EXPECT_EQ(text.find(MosquittoBroker::kPassword), std::string::npos);
        for (const auto& e : fs::directory_iterator(dir / "data")) fs::remove(e.path());
        fs::remove_all(dir / "zuva-mqtt-queue");
    }
    sim->signal(SIGTERM);
}

// A password file others may read is refused: a warning on standard error (so in the
// journal) as well as in zuva.log, and the service's STATUS line says why nothing is
// published while the station records.
TEST_F(MqttPublishing, ARefusedPasswordFileIsAWarningInTheJournalAndTheServiceStatus) {
    MosquittoBroker broker(true);
    auto sim = startSim();
    const std::string port = sim->port();
    ASSERT_FALSE(port.empty()) << sim->errors();
    writeSettings(broker, port, MosquittoBroker::kPassword, broker.certificates().ca);
    ::chmod((dir / "mqtt.pass").c_str(), 0644);
    service::testing::NotifySocket socket;
    service::testing::NotifyCollector notify(socket);
    auto logger = testing::startHeadless(dir, {"XDG_RUNTIME_DIR=" + dir.string(), "NOTIFY_SOCKET=" + socket.path()});
    ASSERT_TRUE(waitFor([&] { return count(readFile(dir / "logger.out"), "\n") >= 3; })) << readFile(dir / "logger.err");
    std::string refusal;
    for (const auto& line : testing::readLines(dir / "logger.err"))
        if (line.find("Mqtt PasswordFile " + (dir / "mqtt.pass").string() + " refused") != std::string::npos) refusal = line;
    ASSERT_FALSE(refusal.empty()) << readFile(dir / "logger.err");
    EXPECT_EQ(refusal.rfind("<4>Mqtt PasswordFile ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("; publishing to 127.0.0.1:" + std::to_string(broker.port()) + " cannot start: messages wait in "),
              std::string::npos)
        << refusal;
    EXPECT_NE(log().find(refusal.substr(3)), std::string::npos) << log();
    EXPECT_TRUE(notify.waitFor(
        [&](const std::string& m) {
            return m.rfind("STATUS=Recording; ", 0) == 0 && m.find("; MQTT: " + refusal.substr(3)) != std::string::npos;
        },
        30s));
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "logger.err");
    sim->signal(SIGTERM);
}

// A station waiting for its port publishes "waiting" with the port's name and its
// version; once recording, `zuva-collect --status` answers at once although the
// station publishes its status every second; and the metadata of the first message
// of the day, the station's IAGA-2002 file and the collector's archive file agree.
TEST_F(MqttPublishing, WaitingStatusQuickStatusAndTheSameMetadataEverywhere) {
    MosquittoBroker broker(true);
    const std::string port = (dir / "zuva-ports" / "mqtt").string();
    writeSettings(broker, port, MosquittoBroker::kPassword, broker.certificates().ca);
    network::testing::TestSubscriber subscriber(broker, {"zuva/abc/status", "impf/#"});
    ASSERT_TRUE(subscriber.waitConnected());
    auto collector = startCollector(broker, "meta-collector");
    ASSERT_TRUE(collector->isSubscribed());

    auto logger = startLogger("logger");
    const auto hasStatus = [&](const std::string& what) {
        return subscriber.waitFor(
            [&](const auto& m) {
                for (const auto& [topic, payload] : m)
                    if (topic == "zuva/abc/status" && payload.find(what) != std::string::npos) return true;
                return false;
            },
            60s);
    };
    EXPECT_TRUE(hasStatus("{\"state\":\"waiting\",\"waitingFor\":\"port\","));
    EXPECT_TRUE(hasStatus("\"version\":\"3.8\""));
    EXPECT_TRUE(hasStatus("\"state\":\"waiting\"") && hasStatus("\"port\":\"" + port + " closed\""));

    auto sim = startSim();
    ASSERT_EQ(sim->port(), port) << sim->errors();
    ASSERT_TRUE(hasStatus("\"state\":\"recording\"")) << log();
    ASSERT_TRUE(hasStatus("\"port\":\"" + port + " open\"")) << log();
    // A recorded second is in the retained status before it is read back.
    ASSERT_TRUE(hasStatus("\"lastSecond\":\"2")) << log();

    // --status: the station's status comes every second, yet the answer comes as soon
    // as the retained statuses are in (a wait for a quiet second would last to the limit).
    const fs::path collectIni = dir / "collect.ini";
    std::ofstream(collectIni) << "[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port()
                              << "\nUsername=" << MosquittoBroker::kCollector
                              << "\nPassword=" << MosquittoBroker::kCollectorPassword
                              << "\nCaFile=" << broker.certificates().ca << "\nClientId=status-reader\n";
    fs::permissions(collectIni, fs::perms::owner_read | fs::perms::owner_write);  // it holds a password
    const auto began = std::chrono::steady_clock::now();
    testing::ChildProcess status(ZUVA_BIN_DIR "/zuva-collect", {"--config", collectIni.string(), "--status"},
                                 dir.string(), env(), (dir / "status.out").string(), (dir / "status.err").string());
    ASSERT_EQ(status.wait(30s), 0) << readFile(dir / "status.err");
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, 10s) << "the station publishes every second; a wait for a quiet second never ends";
    EXPECT_EQ(readFile(dir / "status.out").rfind("abc  recording  last second ", 0), 0u) << readFile(dir / "status.out");

    // The same metadata in the station's file, its first message of the day and the archive.
    ASSERT_TRUE(waitFor([&] { return valuesOf(archived()).size() >= 3; })) << log();
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(30s), 0) << readFile(dir / "logger.err");
    sim->signal(SIGTERM);
    collector->stop();

    const auto headerOf = [](const fs::path& file) {
        std::vector<std::string> kept;
        for (const std::string& line : testing::readLines(file)) {
            if (line.rfind(" Digital Sampling", 0) == 0 || line.rfind(" Data Interval Type", 0) == 0 ||
                line.rfind(" #", 0) == 0)
                kept.push_back(line);
        }
        return kept;
    };
    const std::vector<std::string> stationHeader = headerOf(stationSecondFile());
    ASSERT_GE(stationHeader.size(), 4u) << readFile(stationSecondFile());
    EXPECT_EQ(stationHeader[0].substr(0, 44), " Digital Sampling       0.00390625 second   ");
    EXPECT_EQ(stationHeader[1].substr(0, 44), " Data Interval Type     1-second            ");
    std::string comments;
    for (std::size_t i = 2; i < stationHeader.size(); ++i) comments += stationHeader[i];
    EXPECT_NE(comments.find("1 Hz record"), std::string::npos) << comments;
    EXPECT_EQ(headerOf(archived()), stationHeader);
    std::string first;
    for (const auto& [topic, payload] : subscriber.messages())
        if (topic == "impf/abc/pt1s/1/xyzs" && payload.find("dataIntervalType") != std::string::npos) first = payload;
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("\"digitalSampling\":\"0.00390625 second\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"dataIntervalType\":\"" + products::IagaFormat::intervalTypeText(products::Interval::Second) +
                         "\""),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("low-pass filtered from the 1 Hz record"), std::string::npos) << first;
}

}  // namespace
}  // namespace zuva::app
