// The archive heals itself: zuva-logger --headless against zuva-sim (ten simulated
// seconds a second) publishes to a real mosquitto behind the README's access list;
// a new zuva-collect started minutes later with an empty archive asks the station for
// what it missed, and its one-second and one-minute day files end up equal, second by
// second, to the station's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SimJournal.h"
#include "TestDirectory.h"
#include "network/MosquittoBroker.h"
#include "products/IagaFileReader.h"
#include "support/WaitFor.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using network::testing::MosquittoBroker;
using testing::readFile;

using support::waitFor;

// The values of every day file in `folder` ending in `suffix`, by time; missing ones left out.
std::map<std::int64_t, products::FieldValue> valuesIn(const fs::path& folder, const std::string& suffix) {
    std::map<std::int64_t, products::FieldValue> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.path().string().ends_with(suffix)) continue;
        try {
            for (const auto& r : products::IagaFileReader::readFile(e.path().string()).records)
                if (!std::isnan(r.x)) out[r.time] = r;
        } catch (const std::exception&) {
            // Being written: the next look reads it whole.
        }
    }
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every value of the station's files is in the archive, the same, and the archive has no other.
void expectEqual(const std::map<std::int64_t, products::FieldValue>& station,
                 const std::map<std::int64_t, products::FieldValue>& archive, const char* what) {
    EXPECT_EQ(archive.size(), station.size()) << what;
    for (const auto& [time, value] : station) {
        const auto it = archive.find(time);
        ASSERT_NE(it, archive.end()) << what << " " << time << " missing in the archive";
        EXPECT_EQ(it->second.x, value.x) << what << " " << time;
        EXPECT_EQ(it->second.y, value.y) << what << " " << time;
        EXPECT_EQ(it->second.z, value.z) << what << " " << time;
    }
}

TEST(ArchiveHealing, ANewCollectorFillsWhatTheStationRecordedBeforeIt) {
    testing::TestDirectory scratch("zuva-heal");
    const fs::path dir = scratch.path();
    const fs::path data = dir / "data", archive = dir / "archive";
    fs::create_directory(data);
    fs::create_directory(archive);
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.string()};
    MosquittoBroker broker(true, MosquittoBroker::kStationAcl);

    // The unit's clock an hour behind the collector's, running ten times as fast:
    // within the run it stays in the collector's last days.
    const std::time_t start = std::time(nullptr) - 3600;
    std::tm tm{};
    gmtime_r(&start, &tm);
    char startText[32];
    std::strftime(startText, sizeof startText, "%Y-%m-%d %H:%M:%S", &tm);
    testing::ChildProcess sim(ZUVA_BIN_DIR "/zuva-sim", {"--name", "heal", "--rate-multiplier", "10", "--start", startText},
                              dir.string(), env, (dir / "sim.out").string(), (dir / "sim.err").string());
    const std::string port = testing::registeredPortOfSim(dir / "sim.out");
    ASSERT_FALSE(port.empty()) << readFile(dir / "sim.err");

    const fs::path stationPassword = dir / "station.pass";
    std::ofstream(stationPassword) << MosquittoBroker::kPassword << "\n";
    ::chmod(stationPassword.c_str(), 0600);
    std::ofstream(dir / "zuva.ini") << "[Config]\nComPort=" << port
                                    << "\nGain=0\nsensitivity=2,393E-5\nSamplingRate=0\nStart=Yes\nOutputDirectory="
                                    << data.string() << "\n[Station]\nIagaCode=ABC\nName=Alpha\nIagaOutput=Yes\n"
                                    << "[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port() << "\nUsername=abc\nPasswordFile="
                                    << stationPassword.string() << "\nCaFile=" << broker.certificates().ca << "\n";
    testing::ChildProcess logger(ZUVA_BIN_DIR "/zuva-logger", {"--headless", "--config", (dir / "zuva.ini").string()},
                                 dir.string(), env, (dir / "logger.out").string(), (dir / "logger.err").string());

    // Some seven simulated minutes recorded (and published to no collector) before the
    // collector starts: the first two are old enough to be asked for at once.
    ASSERT_TRUE(waitFor([&] { return valuesIn(data, "vsec.sec").size() >= 420; }, 120s))
        << valuesIn(data, "vsec.sec").size() << readFile(dir / "logger.err");
    const auto before = valuesIn(data, "vsec.sec");
    const std::int64_t recordedBefore = before.rbegin()->first;

    const fs::path collectorPassword = dir / "collector.pass";
    std::ofstream(collectorPassword) << MosquittoBroker::kCollectorPassword << "\n";
    ::chmod(collectorPassword.c_str(), 0600);
    std::ofstream(dir / "collect.ini") << "[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port()
                                       << "\nUsername=collector\nPasswordFile=" << collectorPassword.string()
                                       << "\nCaFile=" << broker.certificates().ca << "\nClientId=heal-collector\n";
    ::chmod((dir / "collect.ini").c_str(), 0600);
    const auto collectorStart = std::chrono::steady_clock::now();
    testing::ChildProcess collector(ZUVA_BIN_DIR "/zuva-collect",
                                    {"--config", (dir / "collect.ini").string(), "--out", archive.string()},
                                    dir.string(), env, (dir / "collect.out").string(), (dir / "collect.err").string());

    // Everything the station recorded before the collector came reaches the archive.
    const fs::path archived = archive / "abc";
    const auto healedUpTo = [&](std::int64_t last) {
        const auto station = valuesIn(data, "vsec.sec");
        const auto got = valuesIn(archived, "vsec.sec");
        for (auto it = station.begin(); it != station.end() && it->first <= last; ++it)
            if (got.count(it->first) == 0) return false;
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return healedUpTo(recordedBefore); }, 240s))
        << valuesIn(archived, "vsec.sec").size() << " of " << before.size() << "\n"
        << readFile(dir / "collect.err");
    const auto healed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - collectorStart);
    ::testing::Test::RecordProperty("secondsUntilHealed", static_cast<int>(healed.count()));
    std::printf("%zu seconds recorded before the collector started were in its archive %lld s after its start\n",
                before.size(), static_cast<long long>(healed.count()));
    // And what it recorded while the collector started: up to a minute after.
    const std::int64_t joined = valuesIn(data, "vsec.sec").rbegin()->first + 60;
    ASSERT_TRUE(waitFor([&] { return valuesIn(data, "vsec.sec").rbegin()->first >= joined + 300; }, 120s));
    ASSERT_TRUE(waitFor([&] { return healedUpTo(joined); }, 240s)) << readFile(dir / "collect.err");

    // The end of the run: the last values go out live.
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30s), 0) << readFile(dir / "logger.err");
    sim.signal(SIGTERM);
    const auto station = valuesIn(data, "vsec.sec");
    const auto minutes = valuesIn(data, "vmin.min");
    ASSERT_GE(minutes.size(), 10u);
    ASSERT_TRUE(waitFor([&] { return valuesIn(archived, "vsec.sec").size() >= station.size() &&
                                     valuesIn(archived, "vmin.min").size() >= minutes.size(); },
                        120s))
        << valuesIn(archived, "vsec.sec").size() << " of " << station.size() << ", "
        << valuesIn(archived, "vmin.min").size() << " of " << minutes.size() << "\n"
        << readFile(dir / "collect.err");
    collector.signal(SIGTERM);
    ASSERT_EQ(collector.wait(30s), 0) << readFile(dir / "collect.err");
    expectEqual(station, valuesIn(archived, "vsec.sec"), "second");
    expectEqual(minutes, valuesIn(archived, "vmin.min"), "minute");

    // One line per request and per answer; the station answered each one (the last
    // one may have been open when it stopped) and refused none.
    const std::string collected = readFile(dir / "collect.err");
    const std::size_t asked = count(collected, "zuva-collect: Healing ABC: asking for pt1");
    const std::size_t withValues = count(collected, " answered with ");
    const std::size_t answered = withValues + count(collected, " answered: nothing there");
    EXPECT_GE(withValues, 2u) << collected;  // at least the seconds and the minutes before the collector
    EXPECT_LE(answered, asked) << collected;
    EXPECT_GE(answered + 1, asked) << collected;
    EXPECT_EQ(count(collected, "refused"), 0u) << collected;
    EXPECT_NE(collected.find("; asking the stations for what it lacks of the last 7 days\n"), std::string::npos)
        << collected;
    EXPECT_NE(collected.find("zuva-collect: Subscribed to impf/#, zuva/+/status and zuva/+/answer\n"),
              std::string::npos)
        << collected;
    const std::string record = readFile(archived / "healing.txt");
    EXPECT_EQ(count(record, "asked pt1"), asked) << record;
    EXPECT_EQ(count(record, "values pt1"), withValues) << record;
}

}  // namespace
}  // namespace zuva::app
