// zuva-logger --headless with IagaOutput=Yes against zuva-sim across midnight,
// killed with SIGKILL once and started again: the day files it wrote pass the
// IAGA-2002 check and agree with zuva-file iaga run afterwards on the data files.
// With ImagCdfOutput=Yes: the ended day's ImagCDF files, written in the background
// while reception goes on, and the day so far at SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessRun.h"
#include "TestDirectory.h"
#include "SimJournal.h"
#include "SimulatedUnit.h"
#include "fakes/RecordingLog.h"
#include "products/IagaFileReader.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "recording/UtcCalendar.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::messageOf;
using testing::readFile;
using testing::readLines;

constexpr std::int64_t kDay1 = 1773446400;  // 2026-03-14 00:00:00 UTC

// The seconds (UTC) that the data files of a directory hold.
struct RecordedSeconds final : recording::RecordBlockConsumer {
    std::int64_t date = 0;
    std::set<std::int64_t> seconds;
    bool consumeBlock(const recording::RecordBlock& block) override {
        for (std::size_t i = 0; i < block.recordCount; ++i) seconds.insert(date + block.recordSecond[i]);
        return true;
    }
};

int runTool(const std::string& args, const fs::path& out) {
    const std::string cmd = std::string(ZUVA_BIN_DIR) + "/zuva-file " + args + " >" + out.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The options of zuva-sim named `name`, at ten simulated seconds a second from
// `start` (UTC), followed by `more` of them.
std::vector<std::string> simArgs(const std::string& name, const std::string& start,
                                 const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--name", name, "--rate-multiplier", "10", "--start", start};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The recorder's settings in dir/zuva.ini: the port, 64 Hz, automatic start, data into
// `data`, and the [Station] section's `station` lines. Returns the file's path.
fs::path writeSettings(const fs::path& dir, const std::string& port, const fs::path& data, const std::string& station) {
    const fs::path ini = dir / "zuva.ini";
    std::ofstream(ini) << "[Config]\nComPort=" << port
                       << "\nGain=0\nsensitivity=2.393E-5\nSamplingRate=6\nStart=Yes\nOutputDirectory="
                       << data.string() << "\n\n[Station]\n" << station;
    return ini;
}

// The station's metadata in full, as an observatory would give it.
constexpr const char* kFullStation =
    "IagaCode=ABC\nName=Abc Valley\nInstitute=Zuva Institute\nLatitude=48.1\nLongitude=11.5\nElevation=545\n";

// The run's data files converted afterwards, into dir/batch: the seconds they hold,
// how many there were and zuva-file's exit status (its output in dir/convert.out).
struct Conversion {
    RecordedSeconds recorded;
    std::size_t dataFiles = 0;
    int status = -1;
};

Conversion convertAll(const fs::path& dir, const fs::path& ini) {
    std::string convertArgs = "iaga --config " + ini.string() + " --out " + (dir / "batch").string();
    Conversion conversion;
    std::vector<fs::path> zuv;
    for (const auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().extension() == ".zuv") zuv.push_back(e.path());
    std::sort(zuv.begin(), zuv.end());
    for (const fs::path& f : zuv) {
        convertArgs += " " + f.string();
        fakes::RecordingLog log;
        const auto scan = recording::DataFileHeaderReader(log).ReadDataFileHeader(f.string());
        const std::string name = f.filename().string();
        conversion.recorded.date = recording::UtcCalendar::toEpoch(
            {std::stoi(name.substr(0, 4)), std::stoi(name.substr(4, 2)), std::stoi(name.substr(6, 2)), 0, 0, 0});
        recording::DataRecordReader(log).read(f.string(), scan, conversion.recorded);
    }
    conversion.dataFiles = zuv.size();
    fs::create_directory(dir / "batch");
    conversion.status = runTool(convertArgs, dir / "convert.out");
    return conversion;
}

TEST(HeadlessIaga, KilledOnceTheDayFilesStillPassTheCheckAndAgreeWithTheConversion) {
    const testing::TestDirectory scratch("zuva-iaga");
    const fs::path dir = scratch.path();
    const fs::path data = dir / "data";
    fs::create_directory(data);
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.string(), "LC_ALL=C"};
    // Ten simulated seconds per second, from 90 s before midnight: the first run sees
    // midnight and the first minute of the new day (its value needs 00:00:56) well
    // before it is killed at about 00:01:50.
    testing::SimulatedUnit sim(dir, simArgs("iaga", "2026-03-14 23:58:30"), env);
    const std::string port = sim.port();
    ASSERT_FALSE(port.empty()) << sim.errors();
    const fs::path ini = writeSettings(dir, port, data, std::string(kFullStation) + "IagaOutput=Yes\n");

    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run1", 20s, SIGKILL, 10s));
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run2", 18s, SIGTERM, 10s));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5s), 0);

    const std::vector<std::string> live{"abc20260314vsec.sec", "abc20260314vmin.min", "abc20260315vsec.sec",
                                        "abc20260315vmin.min"};
    for (const std::string& name : live) ASSERT_TRUE(fs::exists(data / name)) << name;
    std::string checkArgs = "iaga --check";
    for (const std::string& name : live) checkArgs += " " + (data / name).string();
    EXPECT_EQ(runTool(checkArgs, dir / "check.out"), 0) << readFile(dir / "check.out");
    std::string expectedCheck;
    for (const std::string& name : live) expectedCheck += (data / name).string() + ": ok\n";
    EXPECT_EQ(readFile(dir / "check.out"), expectedCheck);

    // The seconds the data files hold, and the conversion of those files.
    const Conversion conversion = convertAll(dir, ini);
    const RecordedSeconds& recorded = conversion.recorded;
    ASSERT_GE(conversion.dataFiles, 3u);  // two runs, and midnight
    ASSERT_EQ(conversion.status, 0) << readFile(dir / "convert.out");
    std::string expectedNames;
    for (const std::string& name : live) expectedNames += (dir / "batch" / name).string() + "\n";
    EXPECT_EQ(readFile(dir / "convert.out"), expectedNames);

    // A value may be missing from the live files, or differ, only where the filter
    // reaches both recorded seconds and seconds the data files lack (the start, the
    // kill and the end): the live filters lost what they held when the logger was
    // killed, and the conversion sees both runs at once.
    const auto nearMissing = [&](std::int64_t t, std::int64_t reach) {
        bool lacking = false, holding = false;
        for (std::int64_t s = t - reach; s <= t + reach; ++s) (recorded.seconds.count(s) ? holding : lacking) = true;
        return lacking && holding;
    };
    int compared = 0, near = 0;
    for (const std::string& name : live) {
        SCOPED_TRACE(name);
        const bool minute = name.find("min") != std::string::npos;
        const auto a = products::IagaFileReader::readFile((data / name).string());
        const auto b = products::IagaFileReader::readFile((dir / "batch" / name).string());
        ASSERT_EQ(b.records.size(), minute ? 1440u : 86400u);
        ASSERT_LE(a.records.size(), b.records.size());
        if (name == live[0] || name == live[1]) {
            EXPECT_EQ(a.records.size(), b.records.size());  // day 1 completed at midnight
        }
        for (std::size_t i = 0; i < a.records.size(); ++i) {
            const auto& x = a.records[i];
            const auto& y = b.records[i];
            ASSERT_EQ(x.time, y.time);
            if (nearMissing(x.time, minute ? 45 + 13 : 13)) {
                ++near;
                if (!std::isnan(x.x)) {
                    EXPECT_FALSE(std::isnan(y.x)) << x.time - kDay1;
                }
                continue;
            }
            ++compared;
            if (std::isnan(y.x)) {
                EXPECT_TRUE(std::isnan(x.x)) << x.time - kDay1;
                continue;
            }
            EXPECT_NEAR(x.x, y.x, 0.011) << x.time - kDay1;
            EXPECT_NEAR(x.y, y.y, 0.011) << x.time - kDay1;
            EXPECT_NEAR(x.z, y.z, 0.011) << x.time - kDay1;
        }
    }
    EXPECT_GT(compared, 86400 + 1440);
    EXPECT_GT(near, 20);
    // Values were computed in both runs, on both days.
    const auto day2 = products::IagaFileReader::readFile((data / live[2]).string());
    const auto computed = std::count_if(day2.records.begin(), day2.records.end(),
                                        [](const products::FieldValue& v) { return !std::isnan(v.x); });
    EXPECT_GT(computed, 150);

    // The second run continued the day's files.
    std::vector<std::string> log;
    for (const auto& line : readLines(dir / "zuva.log")) log.push_back(messageOf(line));
    const auto continued = std::count_if(log.begin(), log.end(), [&](const std::string& m) {
        return m.rfind("IAGA-2002 file " + (data / "abc20260315v").string(), 0) == 0 &&
               m.find(" continued after 2026-03-15 ") != std::string::npos;
    });
    EXPECT_EQ(continued, 2) << readFile(dir / "zuva.log");
    for (const auto& m : log) EXPECT_EQ(m.find("Error"), std::string::npos) << m;

}

TEST(HeadlessIaga, ImagCdfFilesOfTheEndedDayAndOfTheDaySoFarAtSigterm) {
    const testing::TestDirectory scratch("zuva-imagcdf");
    const fs::path dir = scratch.path();
    const fs::path data = dir / "data";
    fs::create_directory(data);
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.string(), "LC_ALL=C"};
    // Ten simulated seconds per second from 23:59:20: midnight passes after about
    // four seconds, and the run ends at about 00:02.
    testing::SimulatedUnit sim(dir, simArgs("imagcdf", "2026-03-14 23:59:20"), env);
    const std::string port = sim.port();
    ASSERT_FALSE(port.empty()) << sim.errors();
    writeSettings(dir, port, data, std::string(kFullStation) + "ImagCdfOutput=Yes\n");
    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run", 12s, SIGTERM, 25s));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5s), 0);

    const products::cdf::LeapSecondTable leaps = products::cdf::LeapSecondTable::builtIn();
    const auto finiteIn = [](const products::ImagCdfDay& d, std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (std::size_t k = from; k < to; ++k) n += std::isfinite(d.values[0][k]) ? 1 : 0;
        return n;
    };
    // The ended day: its last seconds; the day so far: its first.
    const products::ImagCdfDay ended =
        products::ImagCdfFormat::fromCdf(products::cdf::CdfReader::readFile((data / "abc_20260314_pt1s_1.cdf").string()), leaps);
    EXPECT_GT(finiteIn(ended, 86400 - 30, 86400), 0u);
    const products::ImagCdfDay current =
        products::ImagCdfFormat::fromCdf(products::cdf::CdfReader::readFile((data / "abc_20260315_pt1s_1.cdf").string()), leaps);
    EXPECT_GT(finiteIn(current, 0, 60), 0u);
    for (const char* name : {"abc_20260314_pt1m_1.cdf", "abc_20260315_pt1m_1.cdf"})
        EXPECT_NO_THROW(products::cdf::CdfReader::readFile((data / name).string())) << name;
    // Nothing half written, nothing failed, and the shut-down ended as it should.
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    std::vector<std::string> log;
    for (const auto& line : readLines(dir / "zuva.log")) log.push_back(messageOf(line));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Exit program");
    for (const std::string& line : log) EXPECT_EQ(line.find("ImagCDF"), std::string::npos) << line;
}

TEST(HeadlessIaga, LiveFilesEqualTheConversionAcrossKillTermAndAPortGap) {
    const testing::TestDirectory scratch("zuva-iaga-restarts");
    const fs::path dir = scratch.path();
    const fs::path data = dir / "data";
    fs::create_directory(data);
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.string(), "LC_ALL=C"};
    // Ten simulated seconds per second; the line is pulled out for 3 s (some 30
    // simulated seconds) during the third run.
    testing::SimulatedUnit sim(dir, simArgs("restarts", "2026-03-14 10:00:00", {"--unplug-at", "42", "--unplug-for", "3"}),
                               env);
    const std::string port = sim.port();
    ASSERT_FALSE(port.empty()) << sim.errors();
    const fs::path ini = writeSettings(dir, port, data, "IagaCode=ABC\nName=Abc Valley\nIagaOutput=Yes\n");
    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run1", 14s, SIGKILL, 15s));
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run2", 14s, SIGTERM, 15s));
    std::this_thread::sleep_for(1s);
    // The line is pulled out halfway.
    ASSERT_NO_FATAL_FAILURE(testing::runHeadlessUntilSignal(dir, env, "run3", 26s, SIGTERM, 15s));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5s), 0);

    const Conversion conversion = convertAll(dir, ini);
    EXPECT_EQ(conversion.status, 0) << readFile(dir / "convert.out");
    const RecordedSeconds& recorded = conversion.recorded;
    ASSERT_FALSE(recorded.seconds.empty());
    const std::int64_t last = *recorded.seconds.rbegin();
    // Gaps between the runs and the pulled line: at least three of some seconds each.
    int gaps = 0;
    for (auto it = std::next(recorded.seconds.begin()); it != recorded.seconds.end(); ++it)
        if (*it - *std::prev(it) > 1) ++gaps;
    EXPECT_GE(gaps, 3);

    for (const std::string name : {"abc20260314vsec.sec", "abc20260314vmin.min"}) {
        SCOPED_TRACE(name);
        const bool minute = name.find("min") != std::string::npos;
        const auto live = products::IagaFileReader::readFile((data / name).string());
        const auto batch = products::IagaFileReader::readFile((dir / "batch" / name).string());
        // The live file holds every value that was final when the last run ended:
        // one-second values up to 11 s, one-minute values up to 56 s before its last second.
        const std::int64_t step = minute ? 60 : 1;
        const std::int64_t end = minute ? (last - 56) / 60 * 60 : last - 11;
        ASSERT_FALSE(live.records.empty());
        EXPECT_EQ(live.records.back().time, end);
        std::size_t computed = 0;
        for (std::size_t i = 0; i < live.records.size(); ++i) {
            const auto& x = live.records[i];
            const auto& y = batch.records[i];
            ASSERT_EQ(x.time, y.time);
            ASSERT_EQ(x.time, kDay1 + static_cast<std::int64_t>(i) * step);
            if (std::isnan(y.x)) {
                EXPECT_TRUE(std::isnan(x.x)) << "live value where the conversion has none at " << x.time - kDay1;
                continue;
            }
            ++computed;
            ASSERT_FALSE(std::isnan(x.x)) << "live value missing at " << x.time - kDay1;
            EXPECT_NEAR(x.x, y.x, 0.01) << x.time - kDay1;
            EXPECT_NEAR(x.y, y.y, 0.01) << x.time - kDay1;
            EXPECT_NEAR(x.z, y.z, 0.01) << x.time - kDay1;
        }
        EXPECT_GE(computed, minute ? 3u : 300u);  // values were compared, not only missing ones
    }
    // Each start after the first began its filters from the data files.
    const std::string log = readFile(dir / "zuva.log");
    std::size_t primed = 0;
    for (auto at = log.find("IAGA-2002: the filters begin with "); at != std::string::npos;
         at = log.find("IAGA-2002: the filters begin with ", at + 1))
        ++primed;
    EXPECT_EQ(primed, 2u) << log;
    EXPECT_EQ(log.find("already holds"), std::string::npos) << log;
}

}  // namespace
}  // namespace zuva::app
