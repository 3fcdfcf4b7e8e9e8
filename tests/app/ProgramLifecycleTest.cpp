/*
 * Tests ProgramLifecycle's start-up, waits and shut-down over the real acquisition, run, options
 * and output-directory models. Around them sit a scripted port list, an in-memory port and data
 * file, and a settings file in a temporary directory. Program builds this chain in member order
 * and creates the lifecycle last. The port, the scripted steps and the sleep and priority hooks
 * all write to one call journal, so the order of pauses, sends and closes across objects can be
 * checked. Each test writes an ini, calls startUp, then any of retryStation, button handlers and
 * shutDown, and compares log lines, sent bytes, journal entries and the rewritten ini text.
 */
#include "app/ProgramLifecycle.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedPortSteps.h"
#include "fakes/CallJournal.h"
#include "fakes/FakeChartFeed.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDataFileSink.h"
#include "fakes/FakePort.h"
#include "fakes/FakeStatusPanels.h"
#include "fakes/FakeTimer.h"
#include "fakes/FakeVisualizationSwitch.h"
#include "fakes/RecordingLog.h"
#include "settings/GainSetting.h"

namespace zuva::app {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using acquisition::Control;

// This is the second entry of the default scripted list, so it counts as present unless a test
// replaces steps.ports.
constexpr const char* kPort = "/dev/ttyUSB3";

// Makes a fresh directory per fixture and removes it with all its contents on destruction; removal
// errors are ignored.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zuva-app-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Binary mode keeps the text byte for byte, so expected ini contents compare exactly.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole chain below the windows: a scripted port list, an in-memory port and
// data file, the settings file in a temporary directory.
class Program {
public:
    // unattended: as the headless recorder runs it, waiting for a missing port or
    // output directory.
    explicit Program(const fs::path& settingsPath, const std::string& currentDirectory, bool unattended = false)
        : settings(settingsPath.string()), steps(log, journal) {
        // The port shares the journal with the steps and hooks, which puts opens, sends and closes
        // into one sequence.
        port.journal = &journal;
        // "/dev/ttyS0" is the other present port; the by-hand choice test selects it.
        steps.ports = {"/dev/ttyS0", kPort};
        auto s = services(currentDirectory);
        // Unattended also makes the lifecycle wait for a missing output directory; as later tests
        // show, the port wait happens either way.
        s.waitForStation = unattended;
        // The lifecycle is created last because its services refer to members built before it. The
        // run's portMissing hook dereferences this pointer, so that hook must not fire before the
        // constructor ends.
        lifecycle = std::make_unique<ProgramLifecycle>(s);
    }

    // reportError messages, in the order they were reported.
    std::vector<std::string> errors;
    fakes::CallJournal journal;
    fakes::RecordingLog log;
    settings::SettingsFile settings;
    fakes::FakePort port;
    testing::ScriptedPortSteps steps;
    fakes::FakeTimer timer;
    acquisition::ControlStates controls;
    fakes::FakeClock clock;
    fakes::FakeDataFileSink dataFile;
    fakes::FakeChartFeed chart;
    fakes::FakeStatusPanels panels;
    fakes::FakeVisualizationSwitch visualization;
    acquisition::Acquisition acquisition{
        {port, timer, steps, controls, log, clock, dataFile, chart, panels, visualization}};
    settings::OptionsModel options{settings, log, '.', optionsHooks()};
    settings::OutputDirectoryModel outputDirectory{log};
    acquisition::AcquisitionRun run{acquisition, steps, controls, timer, log, runHooks()};
    std::unique_ptr<ProgramLifecycle> lifecycle;
    // The last directory passed to outputDirectoryChosen; it stays empty until start-up picks one.
    std::string outputDirectoryInForce;
    // The data products' last files at shut-down; empty: none.
    std::function<void()> finishProducts;

private:
    // Feeds option changes into the decoder; averagingChanged's second argument is not used here.
    settings::OptionsHooks optionsHooks() {
        settings::OptionsHooks hooks;
        hooks.sensitivityChanged = [this](double s) { acquisition.decoder().setSensitivity(s); };
        hooks.averagingChanged = [this](std::uint16_t a, std::uint8_t) { acquisition.decoder().setAveraging(a); };
        return hooks;
    }
    acquisition::AcquisitionRun::Hooks runHooks() {
        acquisition::AcquisitionRun::Hooks hooks;
        // Applies the combo box choice, then reads the rate back in Hz; std::stoi throws if the
        // text is not a number.
        hooks.applySamplingRate = [this] {
            options.ComboBox2Change();
            return std::stoi(std::string(options.samplingRateText()));
        };
        hooks.takeOverSensitivity = [this] { options.Edit1Change(); };
        hooks.openPort = [this] { steps.OpenPort(); };
        // true asks the lifecycle to start the run once the port appears; false asks it to send
        // the GPS request.
        hooks.portMissing = [this](bool start) {
            lifecycle->awaitPort(start ? ProgramLifecycle::AfterPort::Start : ProgramLifecycle::AfterPort::GpsRequest);
        };
        return hooks;
    }
    ProgramLifecycle::Services services(const std::string& currentDirectory) {
        ProgramLifecycle::Services s{settings, log, acquisition, run, timer, options, outputDirectory, steps};
        // Records each pause instead of sleeping, so shut-down's "sleep 200" entries show where
        // the pauses fall among the sends.
        s.sleep = [this](std::chrono::milliseconds ms) { journal.add("sleep " + std::to_string(ms.count())); };
        s.raisePriority = [this] { journal.add("priority"); };
        s.reportError = [this](const std::string& message) { errors.push_back(message); };
        s.outputDirectoryChosen = [this](const std::string& d) { outputDirectoryInForce = d; };
        s.currentDirectory = currentDirectory;
        // finishProducts is checked at call time, so a test can set it after construction.
        s.finishProducts = [this] {
            if (finishProducts) finishProducts();
        };
        return s;
    }
};

class ProgramLifecycleTest : public ::testing::Test {
protected:
    // Binary write keeps the "\n" line ends unchanged.
    void writeIni(const std::string& text) { std::ofstream(iniPath(), std::ios::binary) << text; }
    fs::path iniPath() const { return dir.path / "zuva.ini"; }
    std::string cwd() const { return dir.path.string(); }
    std::unique_ptr<Program> makeProgram() { return std::make_unique<Program>(iniPath(), cwd()); }

    // The default sensitivity is written with a comma; shut-down writes it back as "2.393E-5".
    static std::string ini(const std::string& comPort, const std::string& gain, const std::string& rate,
                           const std::string& start, const std::string& sensitivity = "2,393E-5") {
        return "[Config]\nComPort=" + comPort + "\nGain=" + gain + "\nsensitivity=" + sensitivity +
               "\nSamplingRate=" + rate + "\nStart=" + start + "\n";
    }

    TempDir dir;
};

// Without an ini, the stored port defaults to "COM99", which is not in the list, so nothing is
// opened or sent and the timer stays off.
TEST_F(ProgramLifecycleTest, FirstRunWithoutSettingsFileContactsNothingAndWritesTheSixKeys) {
    auto p = makeProgram();
    p->lifecycle->startUp();

    EXPECT_EQ(p->log.lines, (Lines{"Program is starting up.", "Error: ComPort not available!"}));
    EXPECT_EQ(p->journal.calls, (Lines{"priority"}));
    EXPECT_TRUE(p->port.sent.empty());
    EXPECT_FALSE(p->timer.active);
    EXPECT_EQ(p->outputDirectoryInForce, cwd());
    EXPECT_DOUBLE_EQ(p->acquisition.decoder().Sensitivity(), 2.393e-5);
    // Start-up only reads settings; the file appears at shut-down.
    EXPECT_FALSE(fs::exists(iniPath()));

    p->journal.calls.clear();
    p->log.clear();
    p->lifecycle->shutDown();

    // Written fresh, the six keys come in this order, with defaults: rate index 6, the current
    // directory, COM99, Gain 0 and Start "Not".
    EXPECT_EQ(readFile(iniPath()), "[Config]\nsensitivity=2.393E-5\nSamplingRate=6\nOutputDirectory=" + cwd() +
                                       "\nComPort=COM99\nGain=0\nStart=Not\n");
    // "COM99" is no present port either, so the check reports it.
    EXPECT_EQ(p->log.lines, (Lines{"Error:  Comport!", "Exit program"}));
    // No port: no Stop, no closing, only the two pauses.
    EXPECT_EQ(p->journal.calls, (Lines{"sleep 200", "sleep 200"}));
    EXPECT_TRUE(p->errors.empty());
}

// Gain 1 and rate index 8 give "Amplification: 10" and 256 Hz; Config1 is the Start byte 0x85 in
// binary.
TEST_F(ProgramLifecycleTest, ShutDownWhileRecordingStopsAfterTheSettingsAndLogsInOrder) {
    writeIni(ini(kPort, "1", "8", "Yes"));
    auto p = makeProgram();
    p->lifecycle->startUp();

    EXPECT_EQ(p->log.lines, (Lines{"Program is starting up.", std::string("ComPort detected: ") + kPort,
                                   "Amplification: 10", "Sampling rate: 256", "Config1= 10000101"}));
    EXPECT_EQ(p->journal.calls, (Lines{"priority", "open", "send 05", "send 85"}));
    EXPECT_TRUE(p->acquisition.DataMode());
    EXPECT_TRUE(p->timer.active);
    // 256 * 12 + 4 = 3076 bytes per record.
    EXPECT_EQ(p->run.RecordSize(), 256u * 12u + 4u);

    p->dataFile.name = "/data/20240630102030.zuv";
    p->journal.calls.clear();
    p->log.clear();
    // The products' last files come once the instrument is stopped, before the last line.
    p->finishProducts = [&p] {
        p->journal.add("products");
        p->log.addlogfile("products finished");
    };
    p->lifecycle->shutDown();

    // Stop and close fall between the two pauses, and the products run after both.
    EXPECT_EQ(p->journal.calls, (Lines{"sleep 200", "send 05", "close", "sleep 200", "products"}));
    // sent still holds start-up's two bytes; only the final 0x05 is new.
    EXPECT_EQ(p->port.sent, (Bytes{0x05, 0x85, 0x05}));
    EXPECT_EQ(p->log.lines, (Lines{"Stop = /data/20240630102030.zuv", "products finished", "Exit program"}));
    EXPECT_FALSE(p->acquisition.DataMode());
    // Keys already in the file are replaced where they stand; the missing one is added.
    EXPECT_EQ(readFile(iniPath()), std::string("[Config]\nComPort=") + kPort +
                                       "\nGain=1\nsensitivity=2.393E-5\nSamplingRate=8\nStart=Yes\nOutputDirectory=" +
                                       cwd() + "\n");
}

// One row of the start-up table: the stored texts, and what start-up and shut-down should make of
// them.
struct StartCase {
    const char* name;
    const char* gain;
    const char* rate;
    const char* start;
    // Expected: the bytes sent at start-up, the rate Start applied (0: none) and the
    // Gain written back at shut-down.
    Bytes sent;
    // The Hz expected in the "Sampling rate:" line; 0 means no such line and a pending GPS request
    // instead.
    int rateHz;
    const char* gainWritten;
    // Whether start-up reports an error through reportError.
    bool errorReported;
};

// Readable in the test output.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name << " (Gain=" << c.gain << " SamplingRate=" << c.rate << " Start=" << c.start << ")";
}

class StartupReadingRules : public ProgramLifecycleTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartupReadingRules, SelectsWhatTheStoredTextsSay) {
    const StartCase& c = GetParam();
    writeIni(ini(kPort, c.gain, c.rate, c.start));
    auto p = makeProgram();
    p->lifecycle->startUp();

    EXPECT_EQ(p->port.sent, c.sent);
    EXPECT_EQ(p->errors.empty(), !c.errorReported) << (p->errors.empty() ? "" : p->errors.front());
    const std::string rateLine = "Sampling rate: " + std::to_string(c.rateHz);
    // With rateHz 0 this looks for "Sampling rate: 0", which must then be absent.
    const bool rateLogged = std::find(p->log.lines.begin(), p->log.lines.end(), rateLine) != p->log.lines.end();
    EXPECT_EQ(rateLogged, c.rateHz != 0);
    if (c.rateHz != 0) {
        // The record size follows the rate: rate * 12 + 4 bytes.
        EXPECT_EQ(p->run.RecordSize(), static_cast<std::uint32_t>(c.rateHz) * 12u + 4u);
    }
    // A GPS request instead of a run: the buttons wait for the answer.
    EXPECT_EQ(p->acquisition.PositionRequestPending(), c.rateHz == 0);
    // The timer runs in every row, whether start-up began a run or a GPS request.
    EXPECT_TRUE(p->timer.active);

    p->lifecycle->shutDown();
    const std::string file = readFile(iniPath());
    // Searching with both newlines means "Gain=3" cannot match inside "Gain=30".
    EXPECT_NE(file.find(std::string("\nGain=") + c.gainWritten + "\n"), std::string::npos) << file;
}

// Rate index n gives 2^n Hz (6 gives 64, 8 gives 256, 0 gives 1). Out-of-range or non-numeric
// rates fall back to 64 Hz, while 258 keeps its low eight bits, 2, hence 4 Hz. Only the exact text
// "Yes" starts a run; "yes" and "Not" send the GPS request. Unusable gains fall back to index 0,
// which is also written back, and only the non-numeric one reports an error.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupReadingRules,
    ::testing::Values(StartCase{"Defaults", "0", "6", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"Gain1000Rate1", "3", "0", "Yes", {0x07, 0x87}, 1, "3", false},
                      StartCase{"RateAboveEight", "0", "9", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"RateNegative", "0", "-1", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"RateLowEightBits", "0", "258", "Yes", {0x04, 0x84}, 4, "0", false},
                      StartCase{"RateNotInteger", "0", "x", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"StartLowerCaseAsksForGps", "2", "6", "yes", {0x06, 0x96}, 0, "2", false},
                      StartCase{"StartNotAsksForGps", "0", "6", "Not", {0x04, 0x94}, 0, "0", false},
                      // Unusable gains select gain 1 and the port is still opened and set.
                      StartCase{"GainOutOfRange", "7", "6", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"GainNegative", "-1", "6", "Yes", {0x04, 0x84}, 64, "0", false},
                      StartCase{"GainNotInteger", "x", "6", "Yes", {0x04, 0x84}, 64, "0", true}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

TEST_F(ProgramLifecycleTest, GainOutsideTheListIsLoggedAndGainOneTaken) {
    writeIni(ini(kPort, "7", "6", "Not"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    // The expected line comes from GainSetting::read itself, so the test checks where it is logged
    // (after detection, before the amplification), not its wording.
    const auto expected = settings::GainSetting::read("7").logLine;
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(p->log.lines, (Lines{"Program is starting up.", std::string("ComPort detected: ") + kPort, *expected,
                                   "Amplification: 1"}));
    // Index 0 is the one logged as "Amplification: 1".
    EXPECT_EQ(p->lifecycle->gainIndex(), 0);
}

TEST_F(ProgramLifecycleTest, AbsentStoredPortMeansNoStartNoGpsAndNoStopAtShutDown) {
    // "/dev/ttyGONE" is not in the scripted list.
    writeIni(ini("/dev/ttyGONE", "2", "6", "Yes"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    // Even without unattended mode, a missing port is waited for.
    EXPECT_EQ(p->log.lines, (Lines{"Program is starting up.", "Error: ComPort not available!",
                                   "Waiting for ComPort: /dev/ttyGONE (looked for again every second)"}));
    EXPECT_TRUE(p->port.sent.empty());
    EXPECT_FALSE(p->timer.active);
    EXPECT_FALSE(p->acquisition.DataMode());
    p->lifecycle->shutDown();
    const std::string file = readFile(iniPath());
    // A port that is away keeps its setting: the next start looks for it again.
    EXPECT_NE(file.find("\nComPort=/dev/ttyGONE\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nGain=2\n"), std::string::npos) << file;  // the selection is kept
    // Shut-down sends nothing to a port that was never opened.
    EXPECT_TRUE(p->port.sent.empty());
}

TEST_F(ProgramLifecycleTest, PortUnpluggedDuringTheRunSkipsStopAndClose) {
    writeIni(ini(kPort, "0", "6", "Yes"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    // The port drops out of the list after start-up.
    p->steps.ports = {"/dev/ttyS0"};
    p->log.clear();
    p->journal.calls.clear();

    p->lifecycle->shutDown();

    EXPECT_EQ(p->log.lines, (Lines{"Error:  Comport!", "Exit program"}));
    // Only the two pauses remain: a port no longer listed gets no Stop byte and no close.
    EXPECT_EQ(p->journal.calls, (Lines{"sleep 200", "sleep 200"}));
    // The unplugged port keeps its setting.
    EXPECT_NE(readFile(iniPath()).find(std::string("\nComPort=") + kPort + "\n"), std::string::npos);
}

TEST_F(ProgramLifecycleTest, UnreadablePortListAtShutDownStillWritesStopsAndCloses) {
    writeIni(ini(kPort, "0", "6", "Yes"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    // Reading the list now fails, so shut-down cannot tell whether the port is gone.
    p->steps.listFails = true;
    p->log.clear();
    p->journal.calls.clear();

    p->lifecycle->shutDown();

    ASSERT_GE(p->errors.size(), 1u);
    EXPECT_EQ(p->errors.front(), "Registry error (system error code: 2)");
    // A failed list read is not taken as absence: Stop 0x04 is still sent and the port closed.
    EXPECT_EQ(p->journal.calls, (Lines{"sleep 200", "send 04", "close", "sleep 200"}));
    EXPECT_EQ(p->log.lines, (Lines{"Stop = TEST.ZUV", "Exit program"}));
    EXPECT_NE(readFile(iniPath()).find(std::string("\nComPort=") + kPort + "\n"), std::string::npos);
}

TEST_F(ProgramLifecycleTest, RefusedSettingsWriteIsReportedAndShutDownGoesOn) {
    // The settings file lies in a directory that does not exist: every write is refused.
    const fs::path missing = dir.path / "missing" / "zuva.ini";
    // Built directly rather than through makeProgram, so the settings point at the path in the
    // missing directory.
    Program p(missing, cwd());
    p.steps.ports = {kPort};
    p.settings.readConfig("ComPort", "COM99");  // reads of a missing file give defaults
    p.lifecycle->startUp();
    EXPECT_TRUE(p.port.sent.empty());  // default COM99: no port

    // A port chosen later in the run.
    p.steps.selected = kPort;
    // Opening the port and pressing Start by hand give shut-down a port to stop and close.
    p.steps.OpenPort();
    p.run.Button1Click();
    p.log.clear();
    p.journal.calls.clear();

    p.lifecycle->shutDown();

    // There is one refusal per key, because shut-down writes six keys, as the first test shows.
    ASSERT_EQ(p.errors.size(), 6u);
    for (const std::string& e : p.errors) EXPECT_EQ(e.rfind("Unable to write to " + missing.string(), 0), 0u) << e;
    // Six entries precede the Stop line here; only the last two are checked.
    ASSERT_EQ(p.log.lines.size(), 8u);
    EXPECT_EQ(p.log.lines[6], "Stop = TEST.ZUV");
    EXPECT_EQ(p.log.lines[7], "Exit program");
    EXPECT_EQ(p.journal.calls, (Lines{"sleep 200", "send 04", "close", "sleep 200"}));
    // Refused writes create no file.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ProgramLifecycleTest, GpsRequestAtStartUpWithoutAnswerGivesTheButtonsBack) {
    // With Start=Not, start-up sends a GPS request and keeps Start and Stop disabled until the
    // answer comes.
    writeIni(ini(kPort, "0", "6", "Not"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    ASSERT_TRUE(p->timer.active);
    EXPECT_FALSE(p->controls.isEnabled(Control::StartButton));
    EXPECT_FALSE(p->controls.isEnabled(Control::StopButton));

    // The response timer expires with no answer from the port.
    p->run.Timer5Timer();

    EXPECT_EQ(p->log.lines.back(), acquisition::AcquisitionRun::kNoResponseLine);
    EXPECT_TRUE(p->controls.isEnabled(Control::StartButton));
    EXPECT_TRUE(p->controls.isEnabled(Control::StopButton));
    EXPECT_TRUE(p->controls.isEnabled(Control::GpsButton));
}

TEST_F(ProgramLifecycleTest, GainChangedInTheRunIsWhatShutDownStores) {
    writeIni(ini(kPort, "0", "6", "Not"));
    auto p = makeProgram();
    p->lifecycle->startUp();
    p->lifecycle->GainBoxChange(3);
    // The new gain reaches the port at once; shut-down then stores index 3.
    EXPECT_EQ(p->port.sent.back(), 0x97);
    p->lifecycle->shutDown();
    EXPECT_NE(readFile(iniPath()).find("\nGain=3\n"), std::string::npos);
}

// Unattended, a stored port that is not there yet is waited for; when it appears the
// rest of the start-up runs exactly as if it had been there from the start.
TEST_F(ProgramLifecycleTest, UnattendedStartWaitsForItsPortThenStartsAsIfItHadBeenThere) {
    // Gain 1, rate index 8, Start=Yes.
    writeIni(ini(kPort, "1", "8", "Yes"));
    // A reference program started with the port present supplies the expected log lines and bytes.
    auto reference = makeProgram();
    reference->lifecycle->startUp();

    Program p(iniPath(), cwd(), true);
    // Only the other port is listed.
    p.steps.ports = {"/dev/ttyS0"};
    p.lifecycle->startUp();
    EXPECT_EQ(p.log.lines, (Lines{"Program is starting up.", "Error: ComPort not available!",
                                  std::string("Waiting for ComPort: ") + kPort + " (looked for again every second)"}));
    EXPECT_TRUE(p.lifecycle->waitingForPort());
    EXPECT_FALSE(p.lifecycle->waitingForDirectory());
    p.lifecycle->retryStation();
    // Further retries while the port is absent log nothing more.
    p.lifecycle->retryStation();
    EXPECT_EQ(p.log.lines.size(), 3u);  // the wait is said once
    EXPECT_TRUE(p.port.sent.empty());
    EXPECT_FALSE(p.acquisition.DataMode());

    p.steps.ports = {"/dev/ttyS0", kPort};
    p.log.clear();
    p.lifecycle->retryStation();
    EXPECT_FALSE(p.lifecycle->waitingForStation());
    // The reference's log without "Program is starting up.", which the waiting program logged
    // before it cleared its log.
    const Lines expected(reference->log.lines.begin() + 1, reference->log.lines.end());
    EXPECT_EQ(p.log.lines, expected);
    EXPECT_EQ(p.port.sent, reference->port.sent);
    EXPECT_EQ(p.port.sent, (Bytes{0x05, 0x85}));
    EXPECT_TRUE(p.acquisition.DataMode());
    EXPECT_EQ(p.run.RecordSize(), reference->run.RecordSize());
    // Once the start-up is finished, another retry changes nothing.
    p.lifecycle->retryStation();  // nothing more to do
    EXPECT_EQ(p.log.lines, expected);
}

// The window waits as the headless recorder does: a stored port missing at start-up
// is looked for, and its appearance finishes the start-up (here the GPS request).
TEST_F(ProgramLifecycleTest, TheWindowAlsoWaitsForAMissingStoredPort) {
    writeIni(ini(kPort, "0", "6", "Not"));
    Program p(iniPath(), cwd(), false);
    // An empty list: no port at all.
    p.steps.ports = {};
    p.lifecycle->startUp();
    EXPECT_EQ(p.log.lines, (Lines{"Program is starting up.", "Error: ComPort not available!",
                                  std::string("Waiting for ComPort: ") + kPort + " (looked for again every second)"}));
    EXPECT_TRUE(p.lifecycle->waitingForPort());
    // The awaited name is the stored one.
    EXPECT_EQ(p.lifecycle->awaitedPort(), kPort);
    p.steps.ports = {kPort};
    p.log.clear();
    p.lifecycle->retryStation();
    EXPECT_FALSE(p.lifecycle->waitingForStation());
    // With Start=Not, the gain is followed by the GPS request rather than by rate lines.
    EXPECT_EQ(p.log.lines, (Lines{std::string("ComPort detected: ") + kPort, "Amplification: 1"}));
    EXPECT_EQ(p.port.sent, (Bytes{0x04, 0x94}));  // the gain, then the GPS request
}

// A port chosen by hand while another is awaited ends the wait: the awaited name,
// appearing later, is not taken behind the user's back.
TEST_F(ProgramLifecycleTest, APortChosenByHandEndsTheWait) {
    writeIni(ini(kPort, "0", "6", "Not"));
    Program p(iniPath(), cwd(), false);
    p.steps.ports = {"/dev/ttyS0"};
    p.lifecycle->startUp();
    ASSERT_TRUE(p.lifecycle->waitingForPort());
    p.lifecycle->portChosen();  // nothing chosen yet ("COM99"): still waiting
    EXPECT_TRUE(p.lifecycle->waitingForPort());
    p.steps.selected = "/dev/ttyS0";  // what the ComPort dialog leaves
    // A real selection ends the wait.
    p.lifecycle->portChosen();
    EXPECT_FALSE(p.lifecycle->waitingForStation());
    p.steps.ports = {"/dev/ttyS0", kPort};
    p.log.clear();
    p.lifecycle->retryStation();
    // The awaited name appearing later logs nothing and leaves the selection on /dev/ttyS0.
    EXPECT_TRUE(p.log.lines.empty());
    EXPECT_EQ(p.steps.SelectedPort(), "/dev/ttyS0");
}

// Start without the port: the wait is said, nothing starts; the port appears and the
// run starts as Start would have. Stop then finds it gone again: it is awaited anew,
// and its return brings the position request.
TEST_F(ProgramLifecycleTest, StartWithoutThePortStartsOnceItAppearsAndStopAwaitsItAgain) {
    // Gain 1, Start=Not; no port listed.
    writeIni(ini(kPort, "1", "6", "Not"));
    Program p(iniPath(), cwd(), false);
    p.steps.ports = {};
    p.lifecycle->startUp();
    p.log.clear();
    // Start with the port missing logs the error once, starts nothing and leaves Stop enabled.
    p.run.Button1Click();
    EXPECT_FALSE(p.acquisition.DataMode());
    EXPECT_FALSE(p.controls.isEnabled(Control::StartButton));
    EXPECT_TRUE(p.controls.isEnabled(Control::StopButton));
    EXPECT_EQ(p.log.lines, (Lines{"Error:  Comport!"}));  // still waiting: said once
    p.steps.ports = {kPort};
    // The port's appearance starts the run as Start would: rate index 6 gives 64 Hz, and Config1
    // 10000101 is 0x85 in binary.
    p.lifecycle->retryStation();
    EXPECT_TRUE(p.acquisition.DataMode());
    EXPECT_EQ(p.port.sent, (Bytes{0x05, 0x85}));  // the gain, then transmission on
    EXPECT_EQ(p.log.lines, (Lines{"Error:  Comport!", std::string("ComPort detected: ") + kPort, "Amplification: 10",
                                  "Sampling rate: 64", "Config1= 10000101"}));

    // The first Stop, with the port still present, just ends the run.
    p.run.Button2Click();
    EXPECT_FALSE(p.acquisition.DataMode());
    // Gone at the next Stop: the port is looked for again.
    p.steps.ports = {};
    p.log.clear();
    p.port.sent.clear();
    // The second Stop finds the port gone and starts waiting for it.
    p.run.Button2Click();
    EXPECT_TRUE(p.lifecycle->waitingForPort());
    EXPECT_EQ(p.log.lines.back(), std::string("Waiting for ComPort: ") + kPort + " (looked for again every second)");
    p.steps.ports = {kPort};
    p.lifecycle->retryStation();
    EXPECT_FALSE(p.lifecycle->waitingForPort());
    // Because the wait began at Stop, the port's return brings the position request rather than a
    // run.
    EXPECT_EQ(p.port.sent.back(), 0x95);  // the position request
}

// A port that is listed but held by another program: the error is logged and shown
// once, nothing starts, Start throws before anything changes, and shut-down neither
// opens nor stops anything.
TEST_F(ProgramLifecycleTest, APortInUseLeavesNothingHalfStartedAndShutDownQuiet) {
    writeIni(ini(kPort, "0", "6", "Yes"));
    Program p(iniPath(), cwd(), false);
    // A large count makes every open in this test fail.
    p.steps.openFails = 1000;
    p.lifecycle->startUp();
    // The open failure is reported through reportError exactly once.
    EXPECT_EQ(p.errors, (Lines{"Unable to open com port (system error code: 16)"}));
    EXPECT_EQ(p.log.lines, (Lines{"Program is starting up.", std::string("ComPort detected: ") + kPort,
                                  "Error: Unable to open com port (system error code: 16)",
                                  std::string("Waiting for ComPort: ") + kPort + " (looked for again every second)"}));
    EXPECT_FALSE(p.acquisition.DataMode());
    EXPECT_FALSE(p.timer.active);
    // Start throws while the port is unopened; data mode, the timer and the buttons stay as they
    // were.
    EXPECT_THROW(p.run.Button1Click(), std::runtime_error);
    EXPECT_FALSE(p.acquisition.DataMode());
    EXPECT_FALSE(p.timer.active);
    EXPECT_TRUE(p.controls.isEnabled(Control::StartButton));
    EXPECT_TRUE(p.controls.isEnabled(Control::GpsButton));
    EXPECT_TRUE(p.controls.isEnabled(Control::FileMenu));
    // The GPS button throws the same way.
    EXPECT_THROW(p.lifecycle->GpsButtonClick(), std::runtime_error);
    EXPECT_FALSE(p.timer.active);
    EXPECT_TRUE(p.controls.isEnabled(Control::StartButton));
    // With the port still held, a retry adds no log line and no error.
    p.lifecycle->retryStation();  // still held: quiet
    p.log.clear();
    p.journal.calls.clear();
    p.lifecycle->shutDown();
    // Still just the one error after shut-down.
    EXPECT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.log.lines, (Lines{"Exit program"}));
    // Only the pauses: nothing is sent and nothing closed.
    EXPECT_EQ(p.journal.calls, (Lines{"sleep 200", "sleep 200"}));
    EXPECT_TRUE(p.port.sent.empty());
}

// A port that appears but cannot be opened yet (busy) is said once and tried again
// every second, without detecting it again each time.
TEST_F(ProgramLifecycleTest, AnAwaitedPortThatCannotBeOpenedYetIsTriedAgainQuietly) {
    writeIni(ini(kPort, "0", "6", "Not"));
    Program p(iniPath(), cwd(), true);
    p.steps.ports = {};
    p.lifecycle->startUp();
    p.steps.ports = {kPort};
    // The next two opens fail; the third succeeds.
    p.steps.openFails = 2;
    p.log.clear();
    p.lifecycle->retryStation();
    // The second failure adds nothing to the log: only one "not opened" line appears.
    p.lifecycle->retryStation();
    EXPECT_TRUE(p.lifecycle->waitingForPort());
    EXPECT_TRUE(p.port.sent.empty());
    p.lifecycle->retryStation();
    EXPECT_FALSE(p.lifecycle->waitingForStation());
    // Detection is logged once, then the single failure, then the successful open.
    EXPECT_EQ(p.log.lines,
              (Lines{std::string("ComPort detected: ") + kPort,
                     std::string("Error: ComPort not opened: ") + kPort + ": Unable to open com port (system error code: 16)",
                     std::string("ComPort opened: ") + kPort, "Amplification: 1"}));
    EXPECT_EQ(p.port.sent, (Bytes{0x04, 0x94}));  // the gain, then the GPS request
}

TEST_F(ProgramLifecycleTest, ShutDownWhileWaitingForThePortKeepsItsNameAndContactsNothing) {
    writeIni(ini(kPort, "2", "6", "Not"));
    Program p(iniPath(), cwd(), true);
    p.steps.ports = {};
    p.lifecycle->startUp();
    p.log.clear();
    p.journal.calls.clear();
    p.lifecycle->shutDown();
    // Shut-down ends the wait.
    EXPECT_FALSE(p.lifecycle->waitingForStation());
    EXPECT_EQ(p.log.lines, (Lines{"Error:  Comport!", "Exit program"}));
    EXPECT_EQ(p.journal.calls, (Lines{"sleep 200", "sleep 200"}));
    EXPECT_TRUE(p.port.sent.empty());
    // The stored port and gain are kept; the keys are rewritten in place, with OutputDirectory
    // added at the end.
    EXPECT_EQ(readFile(iniPath()), std::string("[Config]\nComPort=") + kPort +
                                       "\nGain=2\nsensitivity=2.393E-5\nSamplingRate=6\nStart=Not\nOutputDirectory=" +
                                       cwd() + "\n");
    // A port of the list failing meanwhile is no reason to wait on after shut-down.
    p.steps.ports = {kPort};
    // A retry after shut-down does nothing, and the log stays at its two lines.
    p.lifecycle->retryStation();
    EXPECT_EQ(p.log.lines.size(), 2u);
}

TEST_F(ProgramLifecycleTest, UnattendedStartWaitsForAMissingOutputDirectoryAndNeverUsesTheCurrentOne) {
    // A data directory that does not exist yet.
    const fs::path data = dir.path / "disk" / "data";
    writeIni(ini(kPort, "0", "6", "Yes") + "OutputDirectory=" + data.string() + "\n");
    Program p(iniPath(), cwd(), true);
    p.lifecycle->startUp();
    EXPECT_EQ(p.log.lines, (Lines{"Program is starting up.", std::string("ComPort detected: ") + kPort,
                                  "Amplification: 1", "Output directory not found: " + data.string() + "; waiting for it"}));
    EXPECT_TRUE(p.lifecycle->waitingForDirectory());
    EXPECT_EQ(p.outputDirectoryInForce, data.string());  // never the current directory
    EXPECT_FALSE(p.acquisition.DataMode());               // no recording before the disk is there
    // A retry while the directory is still missing adds nothing.
    p.lifecycle->retryStation();
    EXPECT_EQ(p.log.lines.size(), 4u);

    fs::create_directories(data);
    p.log.clear();
    p.lifecycle->retryStation();
    // Once the directory is found, start-up goes on with the rate: 64 Hz, and Config1 is 0x84 in
    // binary.
    EXPECT_EQ(p.log.lines, (Lines{"Output directory found: " + data.string(), "Sampling rate: 64", "Config1= 10000100"}));
    EXPECT_TRUE(p.acquisition.DataMode());
    // The output directory field now shows the found directory.
    EXPECT_EQ(p.outputDirectory.fieldText(), data.string());

    p.lifecycle->shutDown();
    EXPECT_NE(readFile(iniPath()).find("\nOutputDirectory=" + data.string() + "\n"), std::string::npos);
}

TEST_F(ProgramLifecycleTest, AMissingOutputDirectoryIsSaidAndKeptInTheSettingsWithTheWindow) {
    const fs::path data = dir.path / "unmounted";
    // COM99 means no port, and makeProgram means window mode.
    writeIni(ini("COM99", "0", "6", "Not") + "OutputDirectory=" + data.string() + "\n");
    auto p = makeProgram();
    p->lifecycle->startUp();
    // The window falls back to the current directory and says so, without waiting.
    EXPECT_EQ(p->log.lines, (Lines{"Program is starting up.", "Error: ComPort not available!",
                                   "Output directory not found: " + data.string() + "; data files go to " + cwd() +
                                       " until another is chosen"}));
    EXPECT_EQ(p->outputDirectoryInForce, cwd());
    EXPECT_FALSE(p->lifecycle->waitingForStation());
    p->lifecycle->shutDown();
    // The stored path is still written back unchanged.
    EXPECT_NE(readFile(iniPath()).find("\nOutputDirectory=" + data.string() + "\n"), std::string::npos)
        << readFile(iniPath());

    // A directory the user chooses replaces it.
    auto q = makeProgram();
    q->lifecycle->startUp();
    // The first entry of the directory list box is chosen; it differs from the stored path.
    ASSERT_TRUE(q->outputDirectory.DirectoryListBox1Click(0));
    q->lifecycle->shutDown();
    EXPECT_NE(readFile(iniPath()).find("\nOutputDirectory=" + q->outputDirectory.fieldText() + "\n"),
              std::string::npos);
    EXPECT_NE(q->outputDirectory.fieldText(), data.string());
}

}  // namespace
}  // namespace zuva::app
