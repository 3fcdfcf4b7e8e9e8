// The program's core objects wired as the windows and the headless recorder use
// them, over a real pseudo-terminal registered as a virtual port.
#include "app/ProgramCore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "acquisition/FrameEncoder.h"
#include "fakes/FakeChartFeed.h"
#include "fakes/FakeRetryTimer.h"
#include "fakes/FakeStatusPanels.h"
#include "fakes/FakeTimer.h"
#include "fakes/FakeVisualizationSwitch.h"
#include "serial/MainThreadQueue.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Fixture for one ProgramCore over a real pseudo-terminal. gtest builds a fresh fixture for each
// test, so each test gets its own temporary directory. That directory serves as both the current
// directory and XDG_RUNTIME_DIR, and the terminal's slave end is registered in it as "core" under
// zuva-ports.
class ProgramCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so afterwards the buffer holds the name
        // of the directory it created.
        std::string pattern = (fs::temp_directory_path() / "zuva-core-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The event log goes to the current directory, the port list reads the
        // ports directory of XDG_RUNTIME_DIR: both private to the test.
        oldCwd = fs::current_path();
        // The directory is changed before any core exists, so the event log the core writes lands
        // in the temporary directory; TearDown restores the old path.
        fs::current_path(dir);
        // The old value is kept only when the variable was set; if this stays empty, TearDown
        // unsets the variable again.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntimeDir = old;
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("LC_ALL", "C", 1);

        // The master end stays with the test: bytes the program writes to the slave are read from
        // it, and frames written to it reach the program.
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        fs::create_directory(dir / "zuva-ports");
        fs::permissions(dir / "zuva-ports", fs::perms::owner_all);
        link = (dir / "zuva-ports" / "core").string();
        // The settings name this link, not the tty path, so unplug can make the name vanish just
        // by removing the link.
        fs::create_symlink(::ttyname(slave), link);
    }
    void TearDown() override {
        // The core is destroyed first, while the terminal and working directory it uses still
        // exist.
        core.reset();
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        fs::current_path(oldCwd);
        if (oldRuntimeDir.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", oldRuntimeDir.c_str(), 1);
        }
        std::error_code ec;
        // The error code swallows removal failures, so cleanup never fails a test.
        fs::remove_all(dir, ec);
    }

    // Writes zuva.ini naming the link, with Gain 0 and SamplingRate 6, then builds the core on it.
    // Without giveRetryTimer the frontend has no retry timer. confirmRemark records the remark
    // text as it stands at the moment Start asks for confirmation.
    void makeCore(const std::string& start, bool giveRetryTimer = true) {
        std::ofstream(dir / "zuva.ini") << "[Config]\nComPort=" << link << "\nGain=0\nSamplingRate=6\nStart=" << start
                                        << "\nOutputDirectory=" << dir.string() << "\n";
        ProgramCore::Frontend frontend{queue, timer, chart, panels, visualization};
        frontend.reportError = [this](const std::string& e) { errors.push_back(e); };
        frontend.confirmRemark = [this] { confirmedRemarks.push_back(core->remarks().text()); };
        if (giveRetryTimer) frontend.retryTimer = &retry;
        core = std::make_unique<ProgramCore>(frontend, (dir / "zuva.ini").string());
    }

    // The bytes the program sent, read from the terminal's other end.
    Bytes received(std::size_t expected) {
        Bytes bytes;
        // Reads until expected bytes have arrived or three seconds pass. On a timeout it returns
        // fewer bytes, which then fails the caller's comparison; one read can also bring more than
        // expected.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (bytes.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            // Short 20 ms polls keep the loop checking the deadline.
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // The terminal's other end closes, and the port's name goes with it.
    void unplug() {
        // The link goes first, so until replug recreates it, a retry finds no port under the name.
        fs::remove(link);
        ::close(master);
        ::close(slave);
        // Setting both to -1 stops TearDown from closing them a second time.
        master = slave = -1;
    }
    // A new terminal registered under the same name.
    void replug() {
        // A fresh terminal pair; its slave may have another tty name, but the link hides that.
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        fs::create_symlink(::ttyname(slave), link);
    }
    // A recording started (Gain and Start sent), then its port pulled out and the
    // loss logged. Call it inside ASSERT_NO_FATAL_FAILURE.
    void startThenUnplug(bool giveRetryTimer = true) {
        using namespace std::chrono_literals;
        makeCore("Yes", giveRetryTimer);
        core->startUp();
        // Gain 0's byte, then Start's, exactly as in the automatic-start test.
        ASSERT_EQ(received(2), (Bytes{0x04, 0x84}));
        unplug();
        // Serves the main-thread queue, where the loss is reported, until the log shows it or
        // three seconds pass.
        ASSERT_TRUE(queue.serveUntil([&] { return logged("ComPort lost: "); }, 3s));
    }
    bool logged(const std::string& prefix) const {
        for (const auto& m : messages()) {
            if (m.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // Keeps only the text after each line's first ": ", so tests compare messages without the
        // part before it.
        for (const auto& line : core->eventLog().lines()) out.push_back(line.substr(line.find(": ") + 2));
        return out;
    }

    fs::path dir;
    fs::path oldCwd;
    std::string oldRuntimeDir;
    int master = -1;
    int slave = -1;
    std::string link;
    serial::MainThreadQueue queue;
    fakes::FakeTimer timer;
    fakes::FakeRetryTimer retry;
    fakes::FakeChartFeed chart;
    fakes::FakeStatusPanels panels;
    fakes::FakeVisualizationSwitch visualization;
    std::vector<std::string> errors;
    std::vector<std::string> confirmedRemarks;
    std::unique_ptr<ProgramCore> core;
};

// With Start=Not, start-up sends the GPS request instead of starting; Start and Stop are then
// pressed by hand.
TEST_F(ProgramCoreTest, StartUpAsksForGpsAndStartConfirmsTheRemarkForTheDataFile) {
    makeCore("Not");
    core->startUp();
    EXPECT_EQ(received(2), (Bytes{0x04, 0x94}));
    EXPECT_EQ(core->port().SelectedPort(), link);
    EXPECT_EQ(core->dataFile().outputDirectory(), dir.string());

    // No remark: Start asks for no confirmation.
    core->run().Button1Click();
    EXPECT_TRUE(confirmedRemarks.empty());
    core->run().Button2Click();
    // Start's byte and Stop's byte are read together: 0x84, then 0x04.
    EXPECT_EQ(received(2), (Bytes{0x84, 0x04}));

    core->remarks().set("Site A, sensor 2");
    // With a remark set, Start calls confirmRemark before recording, and the remark is also handed
    // to the data file.
    core->run().Button1Click();
    EXPECT_EQ(confirmedRemarks, (std::vector<std::string>{"Site A, sensor 2"}));
    EXPECT_EQ(core->dataFile().remarksText(), "Site A, sensor 2");
    EXPECT_EQ(received(1), (Bytes{0x84}));
    EXPECT_TRUE(core->acquisition().DataMode());

    core->shutDown();
    EXPECT_EQ(received(1), (Bytes{0x04}));
    EXPECT_FALSE(core->port().port().Connected());
    const auto log = messages();
    ASSERT_GE(log.size(), 2u);
    // The data file here is named TEST.ZUV; its Stop line comes just before the exit line.
    EXPECT_EQ(log[log.size() - 2], "Stop = TEST.ZUV");
    EXPECT_EQ(log.back(), "Exit program");
    // errors.front() is streamed only when the expectation fails, that is, only when errors is not
    // empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ProgramCoreTest, AutomaticStartRunsAtTheStoredRate) {
    makeCore("Yes");
    core->startUp();
    EXPECT_EQ(received(2), (Bytes{0x04, 0x84}));
    // The ini has no sensitivity key, so the decoder keeps 2.393e-5.
    EXPECT_EQ(core->acquisition().decoder().Averaging(), 4);
    EXPECT_DOUBLE_EQ(core->acquisition().decoder().Sensitivity(), 2.393e-5);
    // Rate index 6 is 64 Hz, giving 64 * 12 + 4 = 772 bytes per record.
    EXPECT_EQ(core->run().RecordSize(), 64u * 12u + 4u);
    EXPECT_TRUE(timer.active);
    // The Config1 line is the Start byte 0x84 written in binary, 10000100.
    const auto log = messages();
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
              (std::vector<std::string>{"Program is starting up.", "ComPort detected: " + link, "Amplification: 1",
                                        "Sampling rate: 64", "Config1= 10000100"}));
    core->shutDown();
}

TEST_F(ProgramCoreTest, ARunWhosePortVanishesReopensItUnderTheSameNameAndGoesOn) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(startThenUnplug());
    // The loss line carries the system error text of the read that failed on the vanished
    // terminal.
    EXPECT_EQ(messages().back(), "ComPort lost: " + link + " (system error 5: Input/output error); reconnecting");
    EXPECT_FALSE(core->port().port().Connected()) << "the vanished device is let go";
    EXPECT_TRUE(core->acquisition().DataMode());
    // Exactly one retry is armed, at 1000 ms.
    EXPECT_EQ(retry.intervals, std::vector<int>{1000});

    // A try while the name is not there yet.
    retry.active = false;
    // The timer handler is called directly; with the name still absent, it rearms the retry timer.
    core->RetryTimerTimer();
    EXPECT_TRUE(retry.active);
    EXPECT_FALSE(core->port().port().Connected());

    replug();
    retry.active = false;
    // Once the link exists again, the handler reconnects, leaves the retry timer off and resends
    // 0x84.
    core->RetryTimerTimer();
    EXPECT_FALSE(retry.active);
    EXPECT_TRUE(core->port().port().Connected());
    EXPECT_EQ(received(1), (Bytes{0x84})) << "the control byte of the run is sent again";
    // The reconnect line gives the loss and return times as hh:mm:ss.mmm and the gap in seconds
    // with three decimals.
    const std::regex back("ComPort reconnected: " + link +
                          "; lost at \\d\\d:\\d\\d:\\d\\d\\.\\d{3}, back at \\d\\d:\\d\\d:\\d\\d\\.\\d{3}, "
                          "gap \\d+\\.\\d{3} s");
    EXPECT_TRUE(std::regex_match(messages().back(), back)) << messages().back();

    // Reception goes on over the new line: a frame whose gain echo disagrees (code 1
    // while gain 1 was sent) makes the decoder send the control byte once more. After
    // the gap the first frame is taken once the frame behind it confirms it.
    const auto frame = acquisition::encodeDataFrame({2024, 6, 30, 12, 0, 0}, 0x01, 0, 1, 2, 3);
    // Both frames carry the time 12:00:00, which the decoder shows as "12 00 00" once it has taken
    // a frame.
    const auto next = acquisition::encodeDataFrame({2024, 6, 30, 12, 0, 0}, 0x00, 1, 1, 2, 3);
    ASSERT_EQ(::write(master, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    ASSERT_EQ(::write(master, next.data(), next.size()), static_cast<ssize_t>(next.size()));
    // The queue is served until the decoder shows that time; the control byte resent because of
    // the gain mismatch is read afterwards.
    ASSERT_TRUE(queue.serveUntil([&] { return core->acquisition().decoder().TimeText() == "12 00 00"; }, 3s));
    EXPECT_EQ(received(1), (Bytes{0x84}));

    core->shutDown();
    EXPECT_EQ(received(1), (Bytes{0x04}));
    EXPECT_EQ(messages().back(), "Exit program");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ProgramCoreTest, StopAndShutDownWhileThePortIsAwayNeitherHangNorSend) {
    // Stop while the port is away ends the reconnect attempt and moves the run into the
    // lifecycle's ordinary wait for the port.
    ASSERT_NO_FATAL_FAILURE(startThenUnplug());

    core->run().Button2Click();
    const auto log = messages();
    ASSERT_GE(log.size(), 4u);
    // The wait ends first; then the presence check does not find the port, which is
    // looked for again from now on.
    EXPECT_EQ(log[log.size() - 2], "Waiting for ComPort: " + link + " (looked for again every second)");
    // The two spaces are part of the logged text.
    EXPECT_EQ(log[log.size() - 3], "Error:  Comport!");
    EXPECT_TRUE(std::regex_match(log[log.size() - 4],
                                 std::regex("ComPort not reconnected: " + link +
                                            "; lost at [0-9:.]{12}, given up at [0-9:.]{12}, gap \\d+\\.\\d{3} s")))
        << log[log.size() - 4];
    EXPECT_EQ(log.back(), "Stop = TEST.ZUV");
    EXPECT_TRUE(core->lifecycle().waitingForPort());
    EXPECT_FALSE(core->acquisition().DataMode());
    // The retry timer is off now; the lifecycle's wait has taken over.
    EXPECT_FALSE(retry.active);
    // The ComPort menu is enabled again, so another port can be chosen.
    EXPECT_TRUE(core->controls().isEnabled(acquisition::Control::ComPortMenu));

    core->shutDown();
    const auto all = messages();
    EXPECT_EQ(all.back(), "Exit program");
    // Shut-down after that Stop logs no second give-up line.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& m) { return m.rfind("ComPort not reconnected", 0) == 0; }),
              1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ProgramCoreTest, WithoutARetryTimerTheLossIsLoggedAndTheRunWaitsForStop) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(startThenUnplug(false));
    replug();
    // Nothing tries the port again: no byte reaches the new line.
    queue.serveUntil([] { return false; }, 300ms);
    EXPECT_FALSE(logged("ComPort reconnected: "));
    EXPECT_TRUE(core->acquisition().DataMode());
    core->run().Button2Click();
    EXPECT_FALSE(core->acquisition().DataMode());
    // Stop still logs the give-up line, although no reconnect was ever tried.
    EXPECT_TRUE(logged("ComPort not reconnected: " + link + "; "));
    core->shutDown();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace zuva::app
