// zuva-file publish, run as a process against a real mosquitto while a collector
// writes the archive: the values of a data file brought home by hand fill the
// archive, also a gap cut into it afterwards, and equal zuva-file iaga on that file;
// the station's description goes with them as the live station publishes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "MosquittoBroker.h"
#include "NetworkTempDir.h"
#include "TestSubscriber.h"
#include "network/Collector.h"
#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "products/ZuvTestFiles.h"
#include "support/WaitFor.h"

namespace zuva::network {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::NetworkTempDir;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

double field(double t) { return 20000.0 + 50.0 * std::sin((t - kDay) / 400.0); }

int runTool(const std::string& args, const std::string& out) {
    const std::string cmd = std::string(ZUVA_BIN_DIR) + "/zuva-file " + args + " >" + out + " 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using support::waitFor;

std::size_t valuesIn(const std::string& path) {
    try {
        std::size_t n = 0;
        for (const auto& r : products::IagaFileReader::readFile(path).records) n += std::isnan(r.x) ? 0 : 1;
        return n;
    } catch (const std::exception&) {
        return 0;
    }
}

TEST(ZuvaFilePublish, FillsTheArchiveAndAGapCutIntoItWithTheValuesOfTheConversion) {
    NetworkTempDir dir;
    MosquittoBroker broker(false);
    // Two hours at 4 Hz, 10:00 to 12:00, as a disk brought home holds them.
    const std::string zuv = dir.file("20260314100000.zuv");
    products::testing::writeZuv(zuv, kDay + 36000, 4, 7200, field);
    std::ofstream(dir.file("station.ini")) << "[Station]\nIagaCode=ABC\nName=Alpha\n[Mqtt]\nHost=127.0.0.1\nPort="
                                           << broker.port() << "\nUsername=" << MosquittoBroker::kUser
                                           << "\nPassword=" << MosquittoBroker::kPassword
                                           << "\nSecondsPerMessage=60\n";
    // A settings file that holds a password is the owner's alone, or the password is refused.
    ::chmod(dir.file("station.ini").c_str(), 0600);
    // The same values as zuva-file iaga makes them.
    ASSERT_EQ(runTool("iaga --interval second --config " + dir.file("station.ini") + " --out " + dir.path().string() + " " + zuv,
                      dir.file("iaga.out")),
              0)
        << readAll(dir.file("iaga.out"));
    const auto expected = products::IagaFileReader::readFile(dir.file("abc20260314vsec.sec")).records;
    std::size_t withValues = 0;
    for (const auto& r : expected) withValues += std::isnan(r.x) ? 0 : 1;
    ASSERT_GT(withValues, 7000u);

    CollectorSettings cs;
    cs.mqtt.host = "127.0.0.1";
    cs.mqtt.port = broker.port();
    cs.mqtt.username = MosquittoBroker::kCollector;
    cs.mqtt.password = MosquittoBroker::kCollectorPassword;
    cs.mqtt.clientId = "publish-collector";
    ::mkdir(dir.file("archive").c_str(), 0755);
    Collector collector(cs, dir.file("archive"), [](const std::string&) {}, 500ms);
    collector.start();
    ASSERT_TRUE(waitFor([&] { return collector.isSubscribed(); }, 30s));
    const std::string archived = dir.file("archive/abc/abc20260314vsec.sec");
    const std::string publish = "publish --config " + dir.file("station.ini") + " " + zuv;
    const auto expectArchiveEqualsTheConversion = [&] {
        ASSERT_TRUE(waitFor([&] { return valuesIn(archived) >= withValues; }, 60s)) << valuesIn(archived);
        const auto archive = products::IagaFileReader::readFile(archived).records;
        ASSERT_GE(archive.size(), 43200u);
        for (std::size_t i = 0; i < archive.size(); ++i) {
            ASSERT_EQ(archive[i].time, expected[i].time);
            if (std::isnan(expected[i].x)) {
                ASSERT_TRUE(std::isnan(archive[i].x)) << i;
            } else {
                ASSERT_NEAR(archive[i].x, expected[i].x, 0.005) << i;
                ASSERT_NEAR(archive[i].z, expected[i].z, 0.005) << i;
            }
        }
    };

    testing::TestSubscriber subscriber(broker, {"impf/abc/#"});
    ASSERT_TRUE(subscriber.waitConnected());
    ASSERT_EQ(runTool(publish, dir.file("publish1.out")), 0) << readAll(dir.file("publish1.out"));
    const std::string said = readAll(dir.file("publish1.out"));
    EXPECT_NE(said.find(" messages published to 127.0.0.1:" + std::to_string(broker.port()) + ": " +
                        std::to_string(withValues) + " one-second values from 2026-03-14T10:00:06 to "),
              std::string::npos)
        << said;
    expectArchiveEqualsTheConversion();

    // The first message of the day of each interval describes the station with the
    // texts of the files' headers; the one-second comment names the 4 Hz recorded.
    const std::string notRecorded = "F is not recorded (88888.00); 99999.00 marks a missing value.";
    const struct {
        std::string topic;
        std::vector<std::string> comments;
    } descriptions[] = {
        {"impf/abc/pt1s/1/xyzs",
         {"One-second values centred on the UTC second, low-pass filtered from the 4 Hz record "
          "(pass band DC to 0.2 Hz, 24 s wide).",
          notRecorded}},
        {"impf/abc/pt1m/1/xyzs",
         {"One-minute values centred on the minute from the one-second values with INTERMAGNET's "
          "91-point Gaussian filter.",
          notRecorded}},
    };
    for (const auto& d : descriptions) {
        SCOPED_TRACE(d.topic);
        std::string first;
        ASSERT_TRUE(subscriber.waitFor([&](const auto& messages) {
            for (const auto& [topic, payload] : messages) {
                if (topic != d.topic) continue;
                first = payload;
                return true;
            }
            return false;
        }));
        const auto json = nlohmann::json::parse(first);
        EXPECT_EQ(json.value("name", ""), "Alpha");
        EXPECT_EQ(json.value("digitalSampling", ""), "0.00390625 second");
        ASSERT_TRUE(json.contains("comments")) << first.substr(0, 400);
        EXPECT_EQ(json["comments"].get<std::vector<std::string>>(), d.comments);
    }
    // The archive's one-second header says what the conversion's file says.
    EXPECT_EQ(products::IagaFileReader::readFile(archived).header.comments,
              products::IagaFileReader::readFile(dir.file("abc20260314vsec.sec")).header.comments);

    // Half an hour of the archive wiped (10:30 to 11:00), then published again.
    {
        std::fstream f(archived, std::ios::in | std::ios::out | std::ios::binary);
        const std::string text = readAll(archived);
        const std::size_t first = text.find("\n2026-03-14 00:00:00.000") + 1;
        ASSERT_GT(first, 1u);
        for (std::int64_t t = kDay + 37800; t < kDay + 39600; ++t) {
            f.seekp(static_cast<std::streamoff>(first + static_cast<std::size_t>(t - kDay) *
                                                            (products::IagaFormat::kRecordLength + 1)));
            f << products::IagaFormat::dataRecord({t, NAN, NAN, NAN});
        }
    }
    ASSERT_EQ(valuesIn(archived), withValues - 1800);
    ASSERT_EQ(runTool(publish, dir.file("publish2.out")), 0) << readAll(dir.file("publish2.out"));
    expectArchiveEqualsTheConversion();
    collector.stop();

    // A broker that refuses the login: a clear message and status 1.
    std::ofstream(dir.file("wrong.ini")) << "[Station]\nIagaCode=ABC\n[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port()
                                         << "\nUsername=abc\nPassword=wrong\n";
    ::chmod(dir.file("wrong.ini").c_str(), 0600);
    EXPECT_EQ(runTool("publish --config " + dir.file("wrong.ini") + " " + zuv, dir.file("wrong.out")), 1);
    EXPECT_NE(readAll(dir.file("wrong.out"))
                  .find("zuva-file: publishing to 127.0.0.1:" + std::to_string(broker.port()) +
                        ": refused the login of user abc"),
              std::string::npos)
        << readAll(dir.file("wrong.out"));
}

}  // namespace
}  // namespace zuva::network
