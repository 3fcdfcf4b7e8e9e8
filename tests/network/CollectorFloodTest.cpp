#include <gtest/gtest.h>

#include <mosquitto.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MosquittoBroker.h"
#include "NetworkTempDir.h"
#include "archive/WaitingValues.h"
#include "network/ImpfPayload.h"
#include "network/StationPublisher.h"
#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::network {
namespace {

using products::FieldValue;
using products::Interval;
using testing::MosquittoBroker;
using testing::NetworkTempDir;

// A client that publishes whatever it is given (QoS 1) and waits for the broker's
// acknowledgements.
class FloodClient {
public:
    FloodClient(int port, const char* user, const char* password) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_username_pw_set(mosq_, user, password);
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int) {
            ++static_cast<FloodClient*>(self)->acknowledged_;
        });
        connected_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                     mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
    }
    ~FloodClient() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
    }
    bool connected() const { return connected_; }
    void publish(const std::string& topic, const std::string& payload) {
        if (mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                              false) == MOSQ_ERR_SUCCESS)
            ++sent_;
        // Keeps what waits in the client small.
        while (sent_ - acknowledged_ > 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool waitAcknowledged() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (acknowledged_ < sent_) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    long sent() const { return sent_; }

private:
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    std::atomic<long> sent_{0};
    std::atomic<long> acknowledged_{0};
};

std::string payload(std::int64_t start, std::size_t count) {
    ImpfPayload p;
    p.start = start;
    for (std::size_t i = 0; i < count; ++i) {
        p.x.push_back(21000.0 + static_cast<double>(i % 100));
        p.y.push_back(-3.25);
        p.z.push_back(43000.5);
    }
    return p.compose(nullptr);
}

// Kilobytes of a field of /proc/<pid>/status ("VmHWM", "VmRSS").
long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

std::uintmax_t folderBytes(const std::filesystem::path& dir) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(180)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::size_t presentValues(const std::string& path) {
    std::size_t present = 0;
    try {
        for (const auto& r : products::IagaFileReader::readFile(path).records) present += std::isnan(r.x) ? 0 : 1;
    } catch (const std::exception&) {
    }
    return present;
}

// zuva-collect behind a broker with the README's access list, under a flood from one
// station user: other stations' codes, dates far off, a year of scattered days, huge
// arrays and tens of thousands of distinct bad topics. The archive's disk use and the
// collector's memory stay within their bounds, and a good station's file is exact.
TEST(CollectorFlood, HostileMessagesStayWithinTheArchiveBounds) {
    MosquittoBroker broker(false, MosquittoBroker::kStationAcl);
    NetworkTempDir dir;
    const std::string out = dir.file("archive");
    std::filesystem::create_directories(out);
    const std::string config = dir.file("collect.ini");
    testing::writeText(config, "[Mqtt]\nHost=127.0.0.1\nPort=" + std::to_string(broker.port()) +
                                   "\nUsername=collector\nPassword=" + MosquittoBroker::kCollectorPassword +
                                   "\nClientId=zuva-collect-flood-" + std::to_string(::getpid()) +
                                   "\n[Collector]\nQuarantineMegabytes=1\n");
    ::chmod(config.c_str(), 0600);
    const std::string errors = dir.file("collect.err");
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen(errors.c_str(), "w", stderr)) _exit(126);
        ::execl(ZUVA_BIN_DIR "/zuva-collect", "zuva-collect", "--config", config.c_str(), "--out", out.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Ends the collector if an assertion leaves the test early.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    ASSERT_TRUE(waitFor([&] { return testing::readText(errors).find("Subscribed to impf/#") != std::string::npos; }))
        << testing::readText(errors);
    const long baseline = statusKilobytes(child, "VmHWM");

    const std::int64_t today = recording::UtcCalendar::dayStart(static_cast<std::int64_t>(std::time(nullptr)));
    // A good station, publishing through its own login while the flood runs.
    StationPublisher::Config good;
    good.mqtt.host = "127.0.0.1";
    good.mqtt.port = broker.port();
    good.mqtt.username = good.mqtt.clientId = MosquittoBroker::kUser;
    good.mqtt.password = MosquittoBroker::kPassword;
    good.mqtt.secondsPerMessage = 10;
    good.code = "ABC";
    good.queueDirectory = dir.file("queue-abc");
    StationPublisher station(good);
    station.start();
    const auto xAt = [](std::int64_t t) { return 20000.0 + static_cast<double>(t % 997) * 0.01; };
    for (std::int64_t t = today; t < today + 60; ++t) station.valueReady(Interval::Second, FieldValue{t, xAt(t), 1.5, 40000});

    FloodClient bad(broker.port(), MosquittoBroker::kIntruder, MosquittoBroker::kIntruderPassword);
    ASSERT_TRUE(bad.connected());
    const std::string ownTopic = "impf/bad/pt1s/1/xyzs";
    bad.publish(ownTopic, payload(today, 1));  // today's file: the first new day
    // Other stations' codes: the access list stops them at the broker.
    for (int i = 0; i < 2000; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%c%c%c", 'a' + i % 26, 'a' + i / 26 % 26, 'a' + i / 676 % 26);
        bad.publish(std::string("impf/") + code + "/pt1s/1/xyzs", payload(today, 1));
    }
    // The last second of each of 400 days: three more day files, the rest wait.
    for (int d = 1; d <= 400; ++d) bad.publish(ownTopic, payload(today - d * 86400 + 86399, 1));
    // Far dates, sixty values each: the quarantine file takes up to its limit.
    for (int i = 0; i < 1500; ++i) {
        const std::int64_t day = i % 2 == 0 ? -2208988800 + i * 86400LL * 30 : 4102444800 + i * 86400LL * 1000;
        bad.publish(ownTopic, payload(day, 60));
    }
    // Huge arrays: more than a day of values, and more bytes than a payload may have.
    for (int i = 0; i < 3; ++i) bad.publish(ownTopic, payload(today, 100000));
    bad.publish(ownTopic, std::string(6 * 1024 * 1024, '['));
    // Distinct refused topics.
    for (int i = 0; i < 50000; ++i) bad.publish("impf/bad/t" + std::to_string(i), "{}");
    bad.publish(ownTopic, payload(today + 1, 1));  // the last: today's second record
    ASSERT_TRUE(bad.waitAcknowledged());

    const std::string badToday = out + "/bad/" + products::IagaFormat::fileName("bad", today, 'v', Interval::Second);
    ASSERT_TRUE(waitFor([&] { return presentValues(badToday) == 2; })) << testing::readText(errors);
    const std::string goodFile = out + "/abc/" + products::IagaFormat::fileName("abc", today, 'v', Interval::Second);
    ASSERT_TRUE(waitFor([&] { return presentValues(goodFile) == 60; })) << testing::readText(errors);
    const long peak = statusKilobytes(child, "VmHWM");
    station.stop();
    ::kill(child, SIGTERM);
    int code = -1;
    ::waitpid(child, &code, 0);
    reaper.pid = 0;
    const std::string log = testing::readText(errors);
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << log;

    // Only the two stations' folders: the broker stopped the other codes.
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(out)) folders.push_back(entry.path().filename());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"abc", "bad"}));
    // Four day files at most (one full day's size each), 24 bytes a waiting value, the
    // quarantine within its megabyte.
    std::vector<std::string> dayFiles;
    for (const auto& entry : std::filesystem::directory_iterator(out + "/bad"))
        if (entry.path().extension() == ".sec") dayFiles.push_back(entry.path().filename());
    EXPECT_EQ(dayFiles.size(), 4u);
    const std::uintmax_t fullDay =
        std::filesystem::file_size(out + "/bad/" + products::IagaFormat::fileName("bad", today - 86400, 'v', Interval::Second));
    EXPECT_EQ(std::filesystem::file_size(out + "/bad/waiting.dat"), 397u * archive::WaitingValues::kRecordBytes);
    const std::uintmax_t quarantine = std::filesystem::file_size(out + "/bad/quarantine.txt");
    EXPECT_GT(quarantine, 1000000u);
    EXPECT_LE(quarantine, 1024u * 1024u);
    EXPECT_LE(folderBytes(out + "/bad"), 4 * fullDay + 397 * 32 + 1024 * 1024);
    // Memory: the largest message and its parse, nothing that grows with the flood.
    EXPECT_LT(peak - baseline, 64 * 1024) << "VmHWM " << baseline << " kB before, " << peak << " kB after";
    std::printf("zuva-collect VmHWM: %ld kB before the flood, %ld kB after %ld messages; archive of bad: %ju bytes\n",
                baseline, peak, bad.sent(), folderBytes(out + "/bad"));
    // The log: a line for each of the first refused topics, not one per message.
    std::size_t notUsed = 0;
    for (std::size_t at = log.find("not used:"); at != std::string::npos; at = log.find("not used:", at + 1)) ++notUsed;
    EXPECT_LE(notUsed, 20u) << log;
    EXPECT_NE(log.find("Stopped: "), std::string::npos) << log;
    EXPECT_NE(log.find(" values set waiting for their day files, "), std::string::npos) << log;

    // The good station's file: every value exact.
    const auto file = products::IagaFileReader::readFile(goodFile);
    ASSERT_EQ(file.records.size(), 60u);
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const std::int64_t t = today + static_cast<std::int64_t>(i);
        EXPECT_EQ(file.records[i].time, t);
        EXPECT_NEAR(file.records[i].x, xAt(t), 0.005);
    }
}

}  // namespace
}  // namespace zuva::network
