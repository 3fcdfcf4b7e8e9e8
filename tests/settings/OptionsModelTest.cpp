/*
 * Tests OptionsModel, whose handler-named methods are called directly here. FormCreate loads
 * sensitivity, sampling rate and autostart from a SettingsFile. The rate and the minutes shown
 * give the averaging, the groups per second and the points on screen. Apply writes two keys, and
 * every change is reported through a log and through hook callbacks. The fixture builds the model
 * over a file in a fresh temporary directory and writes hook calls into the same log as the
 * model's own lines, so their order can be checked. The pick, type and set methods return false
 * when their control is locked or the choice is out of range.
 */
#include "settings/OptionsModel.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "fakes/RecordingLog.h"
#include "settings/IniWriteError.h"
#include "settings/SettingsFile.h"

namespace zuva::settings {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// An Options model over a settings file in a fresh directory. Every hook call is
// noted in `log.lines` as "<hook ...>" so its order against the log lines shows.
class OptionsModelTest : public ::testing::Test {
protected:
    // Sensitivity hook calls go to their own vector, so they never show in log.lines. `changed` is
    // only counted.
    OptionsHooks recordingHooks() {
        OptionsHooks h;
        h.sensitivityChanged = [this](double v) {
            sensitivityHook.push_back(v);
        };
        h.averagingChanged = [this](std::uint16_t a, std::uint8_t g) {
            log.lines.push_back("<averaging " + std::to_string(a) + " " + std::to_string(g) + ">");
        };
        h.pointsOnScreenChanged = [this](std::int32_t p) { log.lines.push_back("<points " + std::to_string(p) + ">"); };
        h.resetChartSeries = [this] { log.lines.push_back("<reset series>"); };
        h.followCurrentHour = [this] { log.lines.push_back("<follow hour>"); };
        h.followMidnight = [this] { log.lines.push_back("<follow midnight>"); };
        h.changed = [this] { ++changedCount; };
        return h;
    }

    // Clears the log and the sensitivity vector after FormCreate, so a test sees only what happens
    // after creation.
    OptionsModel& created(const std::string& iniText) {
        writeFile(path, iniText);
        model.FormCreate();
        log.clear();
        sensitivityHook.clear();
        return model;
    }

    TempDir dir;
    // `path` is built from `dir`, so `dir` must be declared first.
    std::string path = dir.file("zuva.ini");
    SettingsFile file{path};
    fakes::RecordingLog log;
    std::vector<double> sensitivityHook;
    int changedCount = 0;
    // Members are built in declaration order, so `file`, `log` and the other recorded state
    // already exist when the model takes them. The hook lambdas capture `this` and only run later.
    OptionsModel model{file, log, '.', recordingHooks()};
};

TEST_F(OptionsModelTest, StartValuesBeforeAnyRateIsApplied) {
    EXPECT_EQ(model.averaging(), 4);
    EXPECT_EQ(model.groupCountPerSecond(), 63);
    // 3840 is 64 points a second times 60 seconds for the one minute shown; rate index 6 gives 64
    // a second (38400 over 600 s in the rate table).
    EXPECT_EQ(model.pointsOnScreen(), 3840);
    EXPECT_EQ(model.minutesText(), "1");
    EXPECT_EQ(model.rotation(), OptionsModel::Rotation::EveryMidnight);
    EXPECT_TRUE(model.samplingRateEnabled() && model.sensitivityEnabled() && model.applyEnabled() &&
                model.autostartEnabled() && model.minutesEnabled());
    EXPECT_FALSE(model.visible());
}

struct CreationCase {
    const char* name;
    std::string ini;
    std::string fieldText;
    double sensitivity;
    int rateIndex;
    bool autostart;
};

// Readable in the test output.
void PrintTo(const CreationCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionsCreation : public OptionsModelTest, public ::testing::WithParamInterface<CreationCase> {};

// FormCreate sets the three fields and calls the sensitivity hook once. It runs no change handler,
// so the derived values keep their start values.
TEST_P(OptionsCreation, ReadsTheThreeKeysWithoutRunningTheChangeHandlers) {
    const CreationCase& c = GetParam();
    // The noFile case writes nothing, so the defaults apply.
    if (!c.ini.empty()) writeFile(path, c.ini);
    model.FormCreate();
    EXPECT_EQ(model.sensitivityText(), c.fieldText);
    EXPECT_EQ(model.sensitivity(), c.sensitivity);
    EXPECT_EQ(sensitivityHook, std::vector<double>{c.sensitivity});
    EXPECT_EQ(model.samplingRateIndex(), c.rateIndex);
    EXPECT_EQ(model.autostart(), c.autostart);
    EXPECT_EQ(model.minutesIndex(), 0);
    // No change handler ran: start values kept, minutes list enabled, nothing logged.
    EXPECT_EQ(model.averaging(), 4);
    EXPECT_EQ(model.groupCountPerSecond(), 63);
    EXPECT_EQ(model.pointsOnScreen(), 3840);
    EXPECT_TRUE(model.minutesEnabled());
    // The message is only built when the check fails, that is when `lines` is not empty, so
    // front() has an element.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_GE(changedCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OptionsCreation,
    ::testing::Values(
        CreationCase{"noFile", "", "2.393E-5", 2.393e-5, 6, false},
        CreationCase{"stored", "[Config]\nsensitivity=0,5\nSamplingRate=8\nStart=Yes\n", "0.5", 0.5, 8, true},
        CreationCase{"invalid", "[Config]\nsensitivity=abc\nSamplingRate=x\nStart=yes\n", "1", 1.0, 6, false},
        CreationCase{"wrapped", "[CONFIG]\nSENSITIVITY= -2.5E-3 \nsamplingrate=258\n", "-2.5E-3", -2.5e-3, 2, false}),
    [](const ::testing::TestParamInfo<CreationCase>& p) { return std::string(p.param.name); });

struct RateCase {
    int index;
    bool minutesEnabled;
    int minutesIndexAfter;
    std::int32_t points;
    std::uint16_t averaging;
    std::uint8_t groups;
};

// Points per second are 256 divided by the averaging, so index 0 gives 1 a second and 600 points
// for 10 minutes. Groups are that same quotient minus one: 256 / 4 - 1 = 63. At indexes 7 and 8
// the minutes reset to "1" and lock, giving 128 × 60 = 7680 and 256 × 60 = 15360 points.
TEST_F(OptionsModelTest, RateChangeSetsAveragingGroupsAndPointsForEveryRate) {
    // Each rate picked while "10" minutes are on screen.
    const RateCase cases[] = {
        {0, true, 1, 600, 256, 0},        {1, true, 1, 1200, 128, 1},     {2, true, 1, 2400, 64, 3},
        {3, true, 1, 4800, 32, 7},        {4, true, 1, 9600, 16, 15},     {5, true, 1, 19200, 8, 31},
        {6, true, 1, 38400, 4, 63},       {7, false, 0, 7680, 2, 127},    {8, false, 0, 15360, 1, 255},
    };
    for (const auto& c : cases) {
        // Each pass first restores rate 6 with "10" minutes (index 1) and clears the log, so only
        // the lines of the rate under test remain.
        ASSERT_TRUE(model.pickSamplingRate(6));
        ASSERT_TRUE(model.pickMinutes(1));
        log.clear();
        ASSERT_TRUE(model.pickSamplingRate(c.index));
        // The log line names the rate by its entry in kRateTexts.
        const std::string rate(OptionsModel::kRateTexts[static_cast<std::size_t>(c.index)]);
        EXPECT_EQ(model.minutesEnabled(), c.minutesEnabled) << rate;
        EXPECT_EQ(model.minutesIndex(), c.minutesIndexAfter) << rate;
        EXPECT_EQ(model.pointsOnScreen(), c.points) << rate;
        EXPECT_EQ(model.averaging(), c.averaging) << rate;
        EXPECT_EQ(model.groupCountPerSecond(), c.groups) << rate;
        // The order is fixed: points hook, then averaging hook, then the log line.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"<points " + std::to_string(c.points) + ">",
                                                       "<averaging " + std::to_string(c.averaging) + " " +
                                                           std::to_string(c.groups) + ">",
                                                       "Sampling rate: " + rate}))
            << rate;
    }
}

TEST_F(OptionsModelTest, StartReappliesTheRateAndLocksTheMinutesAtFastRates) {
    created("[Config]\nSamplingRate=8\n");
    // FormCreate set the rate without running its handler, so the lock at fast rates has not
    // happened yet.
    EXPECT_TRUE(model.minutesEnabled());  // loaded 256 Hz does not disable it yet
    ASSERT_TRUE(model.pickMinutes(2));
    // Minutes index 2 is 60 minutes: 256 points a second × 3600 s.
    EXPECT_EQ(model.pointsOnScreen(), 256 * 60 * 60);
    model.ComboBox2Change();  // as Start does
    EXPECT_EQ(model.minutesText(), "1");
    // Re-applying 256 Hz resets the minutes to "1" and locks them: 15360 = 256 × 60.
    EXPECT_FALSE(model.minutesEnabled());
    EXPECT_EQ(model.pointsOnScreen(), 15360);
    EXPECT_FALSE(model.pickMinutes(1));
    EXPECT_EQ(model.minutesText(), "1");

    // Going back to a slower rate unlocks the minutes but keeps "1", so the points are 64 × 60 =
    // 3840.
    ASSERT_TRUE(model.pickSamplingRate(6));
    EXPECT_TRUE(model.minutesEnabled());
    EXPECT_EQ(model.minutesText(), "1");
    EXPECT_EQ(model.pointsOnScreen(), 3840);
}

TEST_F(OptionsModelTest, EveryStartLogsTheRateInForce) {
    created("[Config]\nSamplingRate=3\n");
    model.ComboBox2Change();
    model.ComboBox2Change();
    // Each start writes three lines (points, averaging, rate), so the rate line sits at indexes 2
    // and 5. Index 3 is named "8", matching its 8 points a second.
    EXPECT_EQ(log.lines[2], "Sampling rate: 8");
    EXPECT_EQ(log.lines[5], "Sampling rate: 8");
    EXPECT_EQ(log.lines.size(), 6u);
}

TEST_F(OptionsModelTest, MinutesChangeClearsTheChartsAndLogs) {
    created("[Config]\nSamplingRate=5\n");
    ASSERT_TRUE(model.pickMinutes(1));
    // Rate 5 gives 32 points a second, so 10 minutes give 32 × 600 = 19200.
    EXPECT_EQ(model.pointsOnScreen(), 32 * 10 * 60);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"<points 19200>", "<reset series>", "Minutes on screen: 10"}));
    // Indexes 3 and -1 are out of range, so the choice stays at "10".
    EXPECT_FALSE(model.pickMinutes(3));
    EXPECT_FALSE(model.pickMinutes(-1));
    EXPECT_EQ(model.minutesText(), "10");
}

TEST_F(OptionsModelTest, RefusedLogLineLeavesAveragingAndGroupsConsistent) {
    // failCount = 1 makes the next log write throw.
    log.failCount = 1;
    EXPECT_THROW(model.pickSamplingRate(0), std::runtime_error);
    // The rate's log line comes after the hooks, so the values for index 0 are already set
    // together when it throws; 60 points is 1 a second for one minute.
    EXPECT_EQ(model.averaging(), 256);
    EXPECT_EQ(model.groupCountPerSecond(), 0);
    EXPECT_EQ(model.pointsOnScreen(), 60);
}

struct ApplyCase {
    const char* typed;
    char separator;
    const char* fieldAfter;
    double sensitivity;
    const char* stored;
    std::vector<std::string> logged;  // a refused text is named in one line
};

// Each case starts with no file and a fresh model using the case's separator. Rate 2 is picked so
// that SamplingRate=2 is written too, and the two keys land in a new file in the order shown. The
// field is taken over as in takeOver, and a refused text is written as "1". A valid value is
// stored with the model's separator while the field keeps the typed text, leading blank included.
TEST_F(OptionsModelTest, ApplyTakesTheFieldOverAndWritesTwoKeys) {
    const ApplyCase cases[] = {
        {"0.5", '.', "0.5", 0.5, "0.5", {}},
        {"0,5", '.', "1", 1.0, "1", {"Sensitivity: \"0,5\" is not a number with a full stop; 1 nT/bit is used"}},
        {"", '.', "1", 1.0, "1", {"Sensitivity: \"\" is not a number with a full stop; 1 nT/bit is used"}},
        {" 2.393E-5", ',', " 2.393E-5", 2.393e-5, "2,393E-5", {}},
        {"1e999", '.', "1", 1.0, "1", {"Sensitivity: \"1e999\" is not a number with a full stop; 1 nT/bit is used"}},
        {"abc", '.', "1", 1.0, "1", {"Sensitivity: \"abc\" is not a number with a full stop; 1 nT/bit is used"}},
        {"2,5E-5", '.', "1", 1.0, "1", {"Sensitivity: \"2,5E-5\" is not a number with a full stop; 1 nT/bit is used"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        OptionsModel options(file, log, c.separator);
        options.FormCreate();
        ASSERT_TRUE(options.pickSamplingRate(2));
        ASSERT_TRUE(options.typeSensitivity(c.typed));
        log.clear();
        options.Button1Click();
        EXPECT_EQ(options.sensitivityText(), c.fieldAfter) << c.typed;
        EXPECT_EQ(options.sensitivity(), c.sensitivity) << c.typed;
        EXPECT_EQ(readFile(path), std::string("[Config]\nsensitivity=") + c.stored + "\nSamplingRate=2\n") << c.typed;
        EXPECT_EQ(log.lines, c.logged) << c.typed;
        EXPECT_EQ(options.rejectedSensitivityText().has_value(), !c.logged.empty()) << c.typed;
        if (options.rejectedSensitivityText()) {
            EXPECT_EQ(*options.rejectedSensitivityText(), c.typed);
        }
    }
}

TEST_F(OptionsModelTest, RefusedTextStaysMarkedUntilTypedOverOrTakenAgain) {
    created("[Config]\nsensitivity=0.5\n");
    ASSERT_TRUE(model.typeSensitivity("abc"));
    log.clear();
    // The refused text is logged and marked, and the field now shows "1".
    EXPECT_EQ(model.Edit1Change(), 1.0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Sensitivity: \"abc\" is not a number with a full stop; 1 nT/bit is used"}));
    ASSERT_TRUE(model.rejectedSensitivityText());
    // The field now holds the valid "1": a second take-over takes it and clears the mark.
    EXPECT_EQ(model.Edit1Change(), 1.0);
    EXPECT_FALSE(model.rejectedSensitivityText());
    EXPECT_EQ(log.lines.size(), 1u);
    ASSERT_TRUE(model.typeSensitivity("x"));
    model.Edit1Change();
    ASSERT_TRUE(model.rejectedSensitivityText());
    ASSERT_TRUE(model.typeSensitivity("0.25"));
    // Typing new text clears the mark before any take-over.
    EXPECT_FALSE(model.rejectedSensitivityText());
    // Taken over, it replaces the 1 nT/bit in force, and the log says so.
    log.clear();
    EXPECT_EQ(model.Edit1Change(), 0.25);
    EXPECT_FALSE(model.rejectedSensitivityText());
    // A take-over that changes the value logs the change from the old value.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Sensitivity: 0.25 nT/bit is used in place of 1 nT/bit"}));
    // Taking the same value again logs nothing.
    EXPECT_EQ(model.Edit1Change(), 0.25);  // once
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(OptionsModelTest, ApplyChangesOnlyItsTwoLines) {
    // Apply rewrites only the sensitivity and SamplingRate lines in place; the comment, the other
    // keys and [TForm1] stay as they were.
    created("; mine\n[Config]\nStart=Yes\nsensitivity=2,393E-5\nGain=1\nSamplingRate=6\n[TForm1]\nFlags=0\n");
    ASSERT_TRUE(model.typeSensitivity("0.25"));
    model.Button1Click();
    EXPECT_EQ(readFile(path),
              "; mine\n[Config]\nStart=Yes\nsensitivity=0.25\nGain=1\nSamplingRate=6\n[TForm1]\nFlags=0\n");
}

TEST_F(OptionsModelTest, RefusedApplyReportsThePathWithSensitivityAlreadySet) {
    writeFile(dir.file("plain"), "x");
    // The parent of this path is a regular file, so the write cannot succeed.
    SettingsFile blocked(dir.file("plain") + "/zuva.ini");
    OptionsModel options(blocked, log, '.', recordingHooks());
    ASSERT_TRUE(options.typeSensitivity("0.75"));
    try {
        options.Button1Click();
        FAIL() << "refused write not reported";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocked.path());
    }
    // The sensitivity and its hook are applied before the write fails, so they stay in force after
    // the throw.
    EXPECT_EQ(options.sensitivity(), 0.75);
    EXPECT_EQ(sensitivityHook, std::vector<double>{0.75});
}

TEST_F(OptionsModelTest, TakeOverDoesNotWrite) {
    created("[Config]\nsensitivity=0,5\n");
    ASSERT_TRUE(model.typeSensitivity("0.125"));
    // typeSensitivity only changes the field; neither it nor Edit1Change writes the file.
    EXPECT_EQ(readFile(path), "[Config]\nsensitivity=0,5\n");  // typing alone changes nothing
    EXPECT_EQ(model.sensitivity(), 0.5);
    EXPECT_EQ(model.Edit1Change(), 0.125);
    EXPECT_EQ(sensitivityHook, std::vector<double>{0.125});
    ASSERT_TRUE(model.typeSensitivity("0,125"));
    // A comma is refused on take-over, so the value and the field fall back to 1.
    EXPECT_EQ(model.Edit1Change(), 1.0);
    EXPECT_EQ(model.sensitivityText(), "1");
    EXPECT_EQ(readFile(path), "[Config]\nsensitivity=0,5\n");
}

TEST_F(OptionsModelTest, RotationChoiceLogsAndEveryHourFollowsTheCurrentHour) {
    model.RadioButton2Click();
    EXPECT_TRUE(model.everyHour());
    model.RadioButton1Click();
    EXPECT_EQ(model.rotation(), OptionsModel::Rotation::EveryMidnight);
    // Each choice calls its follow hook before writing its log line.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"<follow hour>", "Open new file: Every hour",
                                                   "<follow midnight>", "Open new file: Every midnight"}));
}

TEST_F(OptionsModelTest, RunLocksTheRateSensitivityApplyAndAutostart) {
    created("[Config]\nsensitivity=0.5\nSamplingRate=4\n");
    // Locks the rate, sensitivity, apply and autostart controls; the locked setters return false
    // and leave the values and the log untouched.
    model.setRunControlsEnabled(false);
    EXPECT_FALSE(model.samplingRateEnabled() || model.sensitivityEnabled() || model.applyEnabled() ||
                 model.autostartEnabled());
    EXPECT_FALSE(model.pickSamplingRate(8));
    EXPECT_FALSE(model.typeSensitivity("9"));
    EXPECT_FALSE(model.setAutostart(true));
    EXPECT_EQ(model.samplingRateIndex(), 4);
    EXPECT_EQ(model.sensitivityText(), "0.5");
    EXPECT_FALSE(model.autostart());
    EXPECT_TRUE(log.lines.empty());
    // The minutes and the rotation choice stay usable during a run.
    EXPECT_TRUE(model.pickMinutes(2));
    model.RadioButton2Click();
    EXPECT_TRUE(model.everyHour());

    model.setRunControlsEnabled(true);
    EXPECT_TRUE(model.setAutostart(true));
    EXPECT_TRUE(model.autostart());
    // Indexes run 0..8, so 9 and -1 are refused even with the controls enabled.
    EXPECT_FALSE(model.pickSamplingRate(9));
    EXPECT_FALSE(model.pickSamplingRate(-1));
    EXPECT_EQ(model.samplingRateIndex(), 4);
}

TEST_F(OptionsModelTest, MenuShowsAndOkHides) {
    model.show();
    EXPECT_TRUE(model.visible());
    const int before = changedCount;
    // OK hides the model and calls `changed` without writing the settings file.
    model.Button2Click();
    EXPECT_FALSE(model.visible());
    EXPECT_GT(changedCount, before);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zuva::settings
