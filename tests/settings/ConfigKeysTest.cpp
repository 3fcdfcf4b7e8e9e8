/*
 * Checks how each setting turns its stored text into a field value (read), back into stored text
 * (write) and, for some, loads itself from a SettingsFile in a temporary directory. The two
 * sensitivity readers share one case table type and a helper that runs either of them, while the
 * other settings use inline tables of stored text and expected result. Invalid input has a
 * fallback for each setting: value 1 for sensitivity, index 6 for the sampling rate, index 0 with
 * a log line or an error text for the gain, and the given directory for the output directory.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "fakes/RecordingLog.h"
#include "settings/ComPortSetting.h"
#include "settings/GainSetting.h"
#include "settings/OutputDirectorySetting.h"
#include "settings/SamplingRateSetting.h"
#include "settings/SensitivitySetting.h"
#include "settings/SettingsFile.h"
#include "settings/StartSetting.h"

namespace zuva::settings {
namespace {

using testing::TempDir;
using testing::writeFile;

// One stored text with the field text and the value expected after reading it; both the read and
// the takeOver tests use this shape.
struct SensitivityReadCase {
    const char* stored;
    const char* fieldText;
    double value;
};

// Each stored text taken by `take` gives the field text and the value of its case.
template <std::size_t N, typename Take>
void expectEachTaken(const SensitivityReadCase (&cases)[N], Take take) {
    for (const auto& c : cases) {
        // `take` may be any callable whose result has `fieldText` and `value` members; the lambdas
        // below pass either read or takeOver.
        const auto taken = take(c.stored);
        EXPECT_EQ(taken.fieldText, c.fieldText) << c.stored;
        // Doubles are compared exactly, so the parsed text must give the very double the literal
        // in the case gives.
        EXPECT_EQ(taken.value, c.value) << c.stored;
    }
}

// A comma counts as the decimal separator only once: "2,393,1" becomes "2.393,1", which is not a
// number, so it falls back to "1". "1e999" overflows a double and falls back the same way. Leading
// blanks stay in the field text.
TEST(SensitivitySetting, ReadingTurnsTheFirstCommaIntoAFullStop) {
    const SensitivityReadCase cases[] = {
        {"2,393E-5", "2.393E-5", 2.393e-5},  // the default
        {"2.393E-5", "2.393E-5", 2.393e-5},
        {"0,5", "0.5", 0.5},
        {"  -1,25e2", "  -1.25e2", -125.0},
        {"7", "7", 7.0},
        {"2,393,1", "1", 1.0},  // only the first comma
        {"abc", "1", 1.0},
        {"", "1", 1.0},
        {",", "1", 1.0},
        {"1e999", "1", 1.0},
    };
    expectEachTaken(cases, [](const char* stored) { return SensitivitySetting::read(stored); });
}

// takeOver only keeps text that already parses with a full stop. "0,5" is refused because its
// comma is not converted, and "0.5 nT" is refused because of its trailing text. A leading blank is
// kept.
TEST(SensitivitySetting, TakeOverKeepsAValidFieldAndNeverConvertsCommas) {
    const SensitivityReadCase cases[] = {
        {"0.5", "0.5", 0.5},
        {" 2.393E-5", " 2.393E-5", 2.393e-5},
        {"0,5", "1", 1.0},
        {"", "1", 1.0},
        {"0.5 nT", "1", 1.0},
    };
    expectEachTaken(cases, [](const char* stored) { return SensitivitySetting::takeOver(stored); });
}

TEST(SensitivitySetting, WritesWithTheLocalesSeparatorAndReadsBack) {
    // write puts the given separator where the full stop would be and writes the exponent with an
    // uppercase E.
    EXPECT_EQ(SensitivitySetting::write(2.393e-5, ','), "2,393E-5");
    EXPECT_EQ(SensitivitySetting::write(2.393e-5, '.'), "2.393E-5");
    EXPECT_EQ(SensitivitySetting::write(0.5, ','), "0,5");
    // A value written with a comma reads back as the same double, because read converts that
    // comma.
    EXPECT_EQ(SensitivitySetting::read(SensitivitySetting::write(0.000123, ',')).value, 0.000123);
    EXPECT_EQ(SensitivitySetting::kDefault, "2,393E-5");
}

// The cases expect the low eight bits of the stored integer: 258 is 256 + 2, so it gives 2, and
// -248 leaves a low byte of 8, so it gives 8. A result above 8 (9, or 265 whose low byte is 9, or
// -1 whose low byte is 255) falls back to 6. So does text that is not wholly an integer ("x", "",
// "6.0", "4 "), although a leading blank is accepted.
TEST(SamplingRateSetting, TakesTheLowEightBitsAndFallsBackToIndexSix) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0},  {"8", 8},  {"6", 6},  {"3", 3},  {"258", 2}, {"264", 8}, {"265", 6}, {"9", 6},
        {"-1", 6}, {"-248", 8}, {"x", 6}, {"", 6}, {"6.0", 6}, {" 4", 4}, {"4 ", 6}, {"99999999999", 6},
    };
    for (const auto& [stored, index] : cases) {
        EXPECT_EQ(SamplingRateSetting::read(stored), index) << stored;
    }
    EXPECT_EQ(SamplingRateSetting::read(SamplingRateSetting::kDefault), 6);
    EXPECT_EQ(SamplingRateSetting::write(0), "0");
    EXPECT_EQ(SamplingRateSetting::write(8), "8");
}

// A non-integer gives an error text, and an integer outside 0..3 gives a log line; no case here
// expects both.
struct GainCase {
    const char* stored;
    int index;
    std::optional<std::string> error;
    std::optional<std::string> logLine;
};

TEST(GainSetting, SelectsTheStoredEntryOrGainOne) {
    const GainCase cases[] = {
        {"0", 0, std::nullopt, std::nullopt},
        {"3", 3, std::nullopt, std::nullopt},
        {" 2", 2, std::nullopt, std::nullopt},
        {"4", 0, std::nullopt, "Error: stored Gain 4 is not 0..3, gain 1 selected"},
        {"-1", 0, std::nullopt, "Error: stored Gain -1 is not 0..3, gain 1 selected"},
        {"abc", 0, "'abc' is not a valid integer value", std::nullopt},
        {"", 0, "'' is not a valid integer value", std::nullopt},
        {"1.0", 0, "'1.0' is not a valid integer value", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reading = GainSetting::read(c.stored);
        EXPECT_EQ(reading.index, c.index) << c.stored;
        EXPECT_EQ(reading.conversionError, c.error) << c.stored;
        EXPECT_EQ(reading.logLine, c.logLine) << c.stored;
    }
    EXPECT_EQ(GainSetting::write(0), "0");
    EXPECT_EQ(GainSetting::write(3), "3");
    // An empty selection is stored as "-1", which read later turns into index 0 with the
    // out-of-range log line.
    EXPECT_EQ(GainSetting::write(std::nullopt), "-1");
}

TEST(GainSetting, LoadLogsAnOutOfRangeGain) {
    TempDir dir;
    const std::string path = dir.file("zuva.ini");
    fakes::RecordingLog log;

    // With no file at all the key reads as "0": index 0 and nothing logged.
    EXPECT_EQ(GainSetting::load(SettingsFile(path), log).index, 0);  // missing: "0"
    EXPECT_TRUE(log.lines.empty());

    writeFile(path, "[Config]\nGain=7\n");
    EXPECT_EQ(GainSetting::load(SettingsFile(path), log).index, 0);
    // load hands the out-of-range line to the log itself, rather than leaving it in the result for
    // the caller.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error: stored Gain 7 is not 0..3, gain 1 selected"});

    log.clear();
    writeFile(path, "[Config]\nGain=x\n");
    const auto bad = GainSetting::load(SettingsFile(path), log);
    // A conversion error is returned in the result but not written to the log.
    EXPECT_EQ(bad.conversionError, "'x' is not a valid integer value");
    EXPECT_TRUE(log.lines.empty());
}

// Only the exact, case-sensitive text "Yes" ticks the box. An unticked box is written as "Not",
// and the default reads as unticked.
TEST(StartSetting, OnlyExactYesTicks) {
    const std::pair<const char*, bool> cases[] = {
        {"Yes", true}, {"yes", false}, {"YES", false}, {"Yes!", false}, {"Not", false}, {"", false}, {"1", false},
    };
    for (const auto& [stored, ticked] : cases) EXPECT_EQ(StartSetting::read(stored), ticked) << stored;
    EXPECT_EQ(StartSetting::write(true), "Yes");
    EXPECT_EQ(StartSetting::write(false), "Not");
    EXPECT_FALSE(StartSetting::read(StartSetting::kDefault));
}

TEST(ComPortSetting, ReadsTheStoredNameOrNone) {
    TempDir dir;
    const std::string path = dir.file("zuva.ini");
    // With no file the port name falls back to "COM99".
    EXPECT_EQ(ComPortSetting::load(SettingsFile(path)), "COM99");
    // The key name matches whatever its case, and the blanks around the value are trimmed.
    writeFile(path, "[Config]\ncomport = /dev/ttyUSB1 \n");
    EXPECT_EQ(ComPortSetting::load(SettingsFile(path)), "/dev/ttyUSB1");
}

// read returns the stored text unchanged, trailing slash included, when it names an existing
// directory; otherwise it returns the fallback it was given.
TEST(OutputDirectorySetting, AnExistingDirectoryOrTheCurrentOne) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "data");
    writeFile(dir.file("file"), "x");
    const std::string data = dir.file("data");
    const std::pair<std::string, std::string> cases[] = {
        {data, data},
        {data + "/", data + "/"},
        {dir.file("missing"), "/cwd"},
        {dir.file("file"), "/cwd"},
        {"", "/cwd"},
        {std::string("/tmp\0x", 6), "/cwd"},
    };
    for (const auto& [stored, field] : cases) {
        EXPECT_EQ(OutputDirectorySetting::read(stored, "/cwd"), field) << stored;
    }

    const std::string path = dir.file("zuva.ini");
    // load falls back to the process's current directory when the key is missing.
    EXPECT_EQ(OutputDirectorySetting::load(SettingsFile(path)), std::filesystem::current_path().string());
    writeFile(path, "[Config]\nOutputDirectory=" + data + "\n");
    EXPECT_EQ(OutputDirectorySetting::load(SettingsFile(path)), data);
}

}  // namespace
}  // namespace zuva::settings
