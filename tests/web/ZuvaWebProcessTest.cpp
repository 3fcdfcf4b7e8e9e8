#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "network/MosquittoBroker.h"
#include "WebClient.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;

// zuva-web as a process: its arguments, its start with the broker away, its end on SIGTERM.
class ZuvaWebProcess {
public:
    explicit ZuvaWebProcess(const std::vector<std::string>& args) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!std::freopen(err_.file("stderr").c_str(), "w", stderr)) _exit(126);
            std::vector<char*> argv;
            std::string program = std::string(ZUVA_BIN_DIR) + "/zuva-web";
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ZuvaWebProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void terminate() { ::kill(pid_, SIGTERM); }
    std::string errors() const { return testing::readText(err_.file("stderr")); }

private:
    network::testing::NetworkTempDir err_;
    pid_t pid_ = -1;
};

TEST(ZuvaWebProcessTest, RefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    network::testing::NetworkTempDir dir;
    const std::string config = dir.file("web.ini");
    std::ofstream(config) << "[Mqtt]\nHost=127.0.0.1\n";
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: zuva-web --config PATH --archive DIR"},
        {"unknown argument", {"--verbose"}, 2, "zuva-web: unknown argument '--verbose'"},
        {"no settings file", {"--config", dir.file("none.ini"), "--archive", dir.path().string()}, 1,
         "zuva-web: cannot read the settings file " + dir.file("none.ini") + ": No such file or directory"},
        {"no archive", {"--config", config, "--archive", dir.file("none")}, 1,
         "zuva-web: cannot read the archive " + dir.file("none") + ": No such file or directory"},
        {"bad listen", {"--config", config, "--archive", dir.path().string(), "--listen", "localhost"}, 2,
         "zuva-web: --listen localhost: ADDRESS:PORT is needed, e.g. 127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZuvaWebProcess web(c.args);
        EXPECT_EQ(web.wait(), c.code);
        EXPECT_NE(web.errors().find(c.says), std::string::npos) << web.errors();
    }
}

TEST(ZuvaWebProcessTest, ServesWithTheBrokerAwayAndEndsOnSigterm) {
    testing::WebTestArchive archive;
    archive.write("ABC", Interval::Minute, testing::kDay, testing::kDay + 600);
    network::testing::NetworkTempDir dir;
    const int brokerPort = network::testing::freeLoopbackPort();  // nobody listens there
    const int port = network::testing::freeLoopbackPort();
    std::ofstream(dir.file("web.ini")) << "[Mqtt]\nHost=127.0.0.1\nPort=" << brokerPort
                                       << "\nUsername=web\n\n[Web]\nTitle=Test network\nNetwork=TN\n";
    ZuvaWebProcess web({"--config", dir.file("web.ini"), "--archive", archive.root(), "--listen",
                        "127.0.0.1:" + std::to_string(port)});
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(c.Get("/ws/observatories/")); }));
    EXPECT_EQ(c.Get("/ws/data/?id=ABC&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:05:00Z")->status, 200);
    const auto data = nlohmann::json::parse(
        c.Get("/ws/data/?id=ABC&format=json&starttime=2026-03-14T00:00:00Z&endtime=2026-03-14T00:05:00Z")->body);
    EXPECT_EQ(data["values"][0]["metadata"]["network"], "TN");
    const auto stations = nlohmann::json::parse(c.Get("/api/stations")->body);
    EXPECT_EQ(stations["title"], "Test network");
    EXPECT_EQ(stations["broker"]["connected"], false);
    EXPECT_TRUE(stations["broker"]["unknownSince"].is_string());
    web.terminate();
    EXPECT_EQ(web.wait(), 0);
    const std::string errors = web.errors();
    EXPECT_NE(errors.find(" zuva-web: Serving " + archive.root() + " on http://127.0.0.1:" + std::to_string(port) + "/\n"),
              std::string::npos) << errors;
    EXPECT_NE(errors.find(" zuva-web: MQTT broker 127.0.0.1:" + std::to_string(brokerPort)), std::string::npos) << errors;
    EXPECT_NE(errors.find(" zuva-web: Stopped\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace zuva::web
