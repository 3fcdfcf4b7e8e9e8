/*
 * Runs zuva-web, and in one test zuva-collect, as real child processes and checks them from
 * outside. It checks exit codes and standard-error lines for bad command lines, HTTP answers from
 * a server whose broker cannot be reached, and the chain from messages published to a mosquitto
 * broker through the collector's day files to DataService's answer. ProgramProcess forks and execs
 * a binary from ZUVA_BIN_DIR with stderr sent to a file in its own temporary folder. wait() reaps
 * the process and gives its exit code, and the destructor kills and reaps any process not yet
 * waited for. Tests poll with eventually() until a program is ready before they use it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "network/ImpfPayload.h"
#include "network/ImpfTopic.h"
#include "network/MosquittoBroker.h"
#include "WebClient.h"
#include "archive/ArchiveReader.h"
#include "web/DataService.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;

// One of the programs (zuva-web unless named) as a process, its standard error kept.
class ProgramProcess {
public:
    // In the child, stderr is reopened onto a file in err_ before exec, so errors() can read all
    // the program writes. Exit code 126 means the redirect failed and 127 means execv failed, and
    // tests see both through wait(). The parent keeps only the pid and returns at once, without
    // waiting for the program to start.
    explicit ProgramProcess(const std::vector<std::string>& args, const std::string& name = "zuva-web") {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!std::freopen(err_.file("stderr").c_str(), "w", stderr)) _exit(126);
            std::vector<char*> argv;
            std::string program = std::string(ZUVA_BIN_DIR) + "/" + name;
            argv.push_back(program.data());
            // execv takes mutable char pointers, so the arguments are copied into strings that
            // live in the child until execv replaces it.
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    // A process not reaped by wait() gets SIGKILL and is then reaped, so a failed assertion leaves
    // no program running. After wait(), pid_ is -1 and nothing is done here.
    ~ProgramProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Blocks until the program ends. A program ended by a signal gives -1 instead of an exit code,
    // so a test that expects 0 after terminate() needs the program to handle SIGTERM and exit
    // normally.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends SIGTERM and does not wait; call wait() afterwards to get the exit code.
    void terminate() { ::kill(pid_, SIGTERM); }
    std::string errors() const { return testing::readText(err_.file("stderr")); }

private:
    network::testing::NetworkTempDir err_;
    pid_t pid_ = -1;
};

// Each case runs the program to its end. It checks the exit code, which is 2 for a bad command
// line and 1 for an unusable settings file or archive, and looks for the expected message as a
// substring of stderr.
TEST(ZuvaWebProcessTest, RefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    network::testing::NetworkTempDir dir;
    const std::string config = dir.file("web.ini");
    // A small settings file that does exist, so the later cases fail on the archive or the listen
    // address and not on the settings.
    std::ofstream(config) << "[Mqtt]\nHost=127.0.0.1\n";
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: zuva-web --config PATH --archive DIR"},
        {"unknown argument", {"--verbose"}, 2, "zuva-web: unknown argument '--verbose'"},
        {"no settings file", {"--config", dir.file("none.ini"), "--archive", dir.path().string()}, 1,
         "zuva-web: the settings file " + dir.file("none.ini") + " named by --config does not exist\n"},
        {"settings file a directory", {"--config", dir.path().string(), "--archive", dir.path().string()}, 1,
         "zuva-web: the settings file " + dir.path().string() + " named by --config is a directory\n"},
        {"no archive", {"--config", config, "--archive", dir.file("none")}, 1,
         "zuva-web: cannot read the archive " + dir.file("none") + ": No such file or directory"},
        {"bad listen", {"--config", config, "--archive", dir.path().string(), "--listen", "localhost"}, 2,
         "zuva-web: --listen localhost: ADDRESS:PORT is needed, e.g. 127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramProcess web(c.args);
        EXPECT_EQ(web.wait(), c.code);
        EXPECT_NE(web.errors().find(c.says), std::string::npos) << web.errors();
    }
}

// zuva-web gets a broker port where nobody listens. It must still serve data and the stations
// list, with the broker marked disconnected, and then end on SIGTERM with exit code 0 and its
// start, broker and stop log lines.
TEST(ZuvaWebProcessTest, ServesWithTheBrokerAwayAndEndsOnSigterm) {
    testing::WebTestArchive archive;
    // Ten minutes of one-minute values, enough for the five-minute requests below.
    archive.write("ABC", Interval::Minute, testing::kDay, testing::kDay + 600);
    network::testing::NetworkTempDir dir;
    const int brokerPort = network::testing::freeLoopbackPort();  // nobody listens there
    const int port = network::testing::freeLoopbackPort();
    std::ofstream(dir.file("web.ini")) << "[Mqtt]\nHost=127.0.0.1\nPort=" << brokerPort
                                       << "\nUsername=web\n\n[Web]\nTitle=Test network\nNetwork=TN\n";
    ProgramProcess web({"--config", dir.file("web.ini"), "--archive", archive.root(), "--listen",
                        "127.0.0.1:" + std::to_string(port)});
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    // The server starts after the fork returns, so the test polls until any answer comes, to avoid
    // racing its listen.
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(c.Get("/ws/observatories/")); }));
    EXPECT_EQ(c.Get("/ws/data/?id=ABC&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:05:00Z")->status, 200);
    const auto data = nlohmann::json::parse(
        c.Get("/ws/data/?id=ABC&format=json&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:05:00Z")->body);
    // The Network= value from the [Web] section is served as the metadata's network.
    EXPECT_EQ(data["values"][0]["metadata"]["network"], "TN");
    const auto stations = nlohmann::json::parse(c.Get("/api/stations")->body);
    EXPECT_EQ(stations["title"], "Test network");
    EXPECT_EQ(stations["broker"]["connected"], false);
    EXPECT_TRUE(stations["broker"]["unknownSince"].is_string());
    web.terminate();
    EXPECT_EQ(web.wait(), 0);
    const std::string errors = web.errors();
    // Each log line begins with a time stamp, so every search starts at the space before the
    // program name.
    EXPECT_NE(errors.find(" zuva-web: Serving " + archive.root() + " on http://127.0.0.1:" + std::to_string(port) + "/\n"),
              std::string::npos) << errors;
    EXPECT_NE(errors.find(" zuva-web: MQTT broker 127.0.0.1:" + std::to_string(brokerPort)), std::string::npos) << errors;
    EXPECT_NE(errors.find(" zuva-web: Stopped\n"), std::string::npos) << errors;
}

// The whole chain: values a station publishes through a real mosquitto, written by a real
// zuva-collect, served by zuva-web byte for byte across midnight.
TEST(ZuvaWebProcessTest, ServesWhatZuvaCollectArchivedFromTheBroker) {
    network::testing::MosquittoBroker broker(false);
    network::testing::NetworkTempDir dir;
    const std::string out = dir.file("archive");
    ::mkdir(out.c_str(), 0755);
    std::ofstream(dir.file("collect.ini")) << "[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port() << "\nUsername="
                                           << network::testing::MosquittoBroker::kCollector << "\nPassword="
                                           << network::testing::MosquittoBroker::kCollectorPassword
                                           << "\nClientId=collector\n";
    ::chmod(dir.file("collect.ini").c_str(), 0600);  // it holds a password
    ProgramProcess collect({"--config", dir.file("collect.ini"), "--out", out}, "zuva-collect");
    // The test waits for the collector to log its subscription before anything is published.
    ASSERT_TRUE(testing::eventually([&] { return collect.errors().find("Subscribed to impf/#") != std::string::npos; }))
        << collect.errors();

    // Twenty seconds around midnight, one message each side, the first with the station's description.
    const std::int64_t kDay = testing::kDay;
    network::StationMetadata meta;
    meta.name = "Alpha Base";
    meta.institute = "Zuva Geophysical Institute";
    meta.latitude = 48.117;
    meta.longitude = 348.25;
    meta.elevation = 545;
    std::vector<double> published;
    // Two payloads of ten one-second values each. One ends just before kDay and one starts at it,
    // so the collector must write two day files.
    for (std::int64_t start : {kDay - 10, kDay}) {
        network::ImpfPayload p;
        p.interval = Interval::Second;
        p.start = start;
        for (std::int64_t t = start; t < start + 10; ++t) {
            const auto v = testing::fieldAt(t);
            // Values are rounded to hundredths before publishing, so the values read back from the
            // archive can be compared exactly with these.
            p.x.push_back(std::round(v.x * 100) / 100);
            p.y.push_back(std::round(v.y * 100) / 100);
            p.z.push_back(std::round(v.z * 100) / 100);
            published.push_back(p.x.back());
        }
        testing::publishRetained(broker.port(), network::testing::MosquittoBroker::kUser,
                                 network::testing::MosquittoBroker::kPassword,
                                 network::ImpfTopic::data("abc", Interval::Second, 1), p.compose(&meta), false);
    }
    const std::string first = out + "/abc/abc20260313vsec.sec", second = out + "/abc/abc20260314vsec.sec";
    // Waits until the last record of each payload is in its file: the ninth second after midnight
    // in the second file and the last second before midnight in the first.
    ASSERT_TRUE(testing::eventually([&] {
        return testing::readText(second).find("2026-03-14 00:00:09.000") != std::string::npos &&
               testing::readText(first).find("2026-03-13 23:59:59.000") != std::string::npos;
    })) << collect.errors();

    archive::ArchiveReader reader(out);
    // DataService reads the collector's folder directly, without zuva-web. The time argument kDay
    // + 86400 lies after both requested days.
    DataService service(reader, "NT");
    const auto r = service.data({{"id", "ABC"}, {"sampling_period", "1"}, {"starttime", "2026-03-13T23:59:50Z"},
                                 {"endtime", "2026-03-14T00:00:09Z"}}, kDay + 86400, "/ws/data/");
    ASSERT_EQ(r.status, 200) << r.body.text();
    const std::string a = testing::readText(first), b = testing::readText(second);
    // The text answer must be the first file's header, then its last ten records (from record
    // 86400 - 10, one record a second), then the second file's first ten. The service therefore
    // joins days byte for byte under a single header.
    EXPECT_EQ(r.body.text(), testing::headerOf(a) + testing::recordsOf(a, 86400 - 10, 10) + testing::recordsOf(b, 0, 10));
    EXPECT_NE(r.body.text().find(" Station Name           Alpha Base"), std::string::npos);
    // The id is given in lower case here. The first element's values must equal the twenty
    // published x values, in order.
    const auto j = nlohmann::json::parse(service.data({{"id", "abc"}, {"sampling_period", "1"}, {"format", "json"},
                                                       {"starttime", "2026-03-13T23:59:50Z"}, {"endtime", "2026-03-14T00:00:09Z"}},
                                                      kDay + 86400, "/ws/data/").body.text());
    ASSERT_EQ(j["values"][0]["values"].size(), published.size());
    for (std::size_t i = 0; i < published.size(); ++i) EXPECT_DOUBLE_EQ(j["values"][0]["values"][i].get<double>(), published[i]);
    // The collector must also end with exit code 0 on SIGTERM.
    collect.terminate();
    EXPECT_EQ(collect.wait(), 0);
}

}  // namespace
}  // namespace zuva::web
