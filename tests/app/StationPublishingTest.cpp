// A station whose password was refused at start-up: once the settings file is given
// to its owner alone, publishing starts within a minute, with one line, and what was
// queued meanwhile reaches the broker.
#include "app/StationPublishing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestDirectory.h"
#include "acquisition/SecondFanOut.h"
#include "fakes/FakeClock.h"
#include "network/MosquittoBroker.h"
#include "network/TestSubscriber.h"
#include "products/FilterChain.h"
#include "recording/EventLog.h"
#include "settings/SettingsFile.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::pair<std::string, std::string>>;

std::size_t linesWith(const recording::EventLog& log, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

TEST(StationPublishingPassword, ARefusedPasswordIsLookedAtAgainAndPublishingStartsOnceItIsSafe) {
    network::testing::MosquittoBroker broker(false);
    testing::TestDirectory folder("zuva-publishing-password");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());  // the log and the queue follow the working directory
    const std::string ini = (folder.path() / "zuva.ini").string();
    std::ofstream(ini) << "[Station]\nIagaCode=ABC\n[Mqtt]\nHost=127.0.0.1\nPort=" << broker.port()
                       << "\nUsername=" << network::testing::MosquittoBroker::kUser
                       << "\nPassword=" << network::testing::MosquittoBroker::kPassword << "\n";
    ::chmod(ini.c_str(), 0644);
    network::testing::TestSubscriber subscriber(broker, {"zuva/abc/log"});
    // Subscribed before anything is published: the broker keeps no log line for later.
    ASSERT_TRUE(subscriber.waitConnected());

    fakes::FakeClock localClock;
    recording::EventLog log(localClock, {"%d.%m.%Y", "%H:%M:%S", '.'});
    settings::SettingsFile settings(ini);
    products::FilterChain values;
    acquisition::SecondFanOut seconds(log);
    std::int64_t now = 1773483630;  // 2026-03-14T10:20:30
    std::string refusal;
    {
        auto publishing = StationPublishing::fromSettings(
            {settings, log, values, seconds, [] { return network::StationStatus{}; }, {}, [&] { return now; }},
            refusal);
        ASSERT_NE(publishing, nullptr);
        EXPECT_EQ(linesWith(log, "Mqtt Password in " + ini + " refused: other users may read the file (mode 0644)"), 1u);
        log.addlogfile("Queued while refused");

        // Made safe, but looked at only once the minute is up; then one line, and the
        // broker gets what waited.
        ::chmod(ini.c_str(), 0600);
        now += StationPublishing::kPasswordCheckSeconds - 1;
        publishing->tick();
        const std::string started = "MQTT password accepted now; publishing to 127.0.0.1:" +
                                    std::to_string(broker.port()) + " starts, the queued messages first";
        EXPECT_EQ(linesWith(log, started), 0u);
        now += 1;
        publishing->tick();
        EXPECT_EQ(linesWith(log, started), 1u);
        EXPECT_TRUE(subscriber.waitFor([](const Messages& m) {
            return std::any_of(m.begin(), m.end(), [](const auto& p) {
                return p.second.find("Queued while refused") != std::string::npos;
            });
        }));
        now += 10 * StationPublishing::kPasswordCheckSeconds;
        publishing->tick();
        EXPECT_EQ(linesWith(log, started), 1u);  // said once
        EXPECT_EQ(linesWith(log, network::testing::MosquittoBroker::kPassword), 0u);
    }
    fs::current_path(previous);
}

}  // namespace
}  // namespace zuva::app
