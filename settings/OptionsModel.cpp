/*
 * Holds the Options dialog's settings without its widgets. FormCreate fills them from the settings
 * file, the handlers recompute the derived values and hand them out through whichever hooks are
 * set, and Button1Click writes the sensitivity and the rate back. Every state change ends in
 * notify(), so a view can redraw from the getters. The pick and typing methods refuse input while
 * their control is disabled; otherwise they run the same handler a widget would.
 */
#include "settings/OptionsModel.h"

#include <exception>
#include <string>
#include <utility>

#include "recording/LogSink.h"
#include "settings/SamplingRateSetting.h"
#include "settings/SensitivitySetting.h"
#include "settings/SettingsFile.h"
#include "settings/StartSetting.h"

namespace zuva::settings {

namespace {

// Indexed by rateIndex_ in step with kRateTexts; kMinutes matches kMinutesTexts in the same way.
constexpr int kRates[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr int kMinutes[] = {1, 10, 60};
constexpr int kFirstFastRate = 7;  // 128 Hz: one minute on screen only

}  // namespace

OptionsModel::OptionsModel(SettingsFile& file, recording::LogSink& log, char decimalSeparator, OptionsHooks hooks)
    : file_(file), log_(log), decimalSeparator_(decimalSeparator), hooks_(std::move(hooks)) {}

void OptionsModel::FormCreate() {
    minutesIndex_ = 0;
    const SensitivitySetting::Taken taken =
        SensitivitySetting::read(file_.readConfig(SensitivitySetting::kKey, SensitivitySetting::kDefault));
    sensitivityText_ = taken.fieldText;
    setSensitivity(taken.value);
    rateIndex_ = SamplingRateSetting::read(file_.readConfig(SamplingRateSetting::kKey, SamplingRateSetting::kDefault));
    autostart_ = StartSetting::read(file_.readConfig(StartSetting::kKey, StartSetting::kDefault));
    notify();
}

void OptionsModel::ComboBox2Change() {
    // Indices 7 and 8 (128 and 256 Hz) force minutes index 0 before the point count, so that count
    // is computed for one minute.
    if (rateIndex_ >= kFirstFastRate) {
        minutesIndex_ = 0;
        minutesEnabled_ = false;
    } else {
        minutesEnabled_ = true;
    }
    updatePointsOnScreen();
    // Averaging and the group count change together, before anything that may fail,
    // so the record writer never sees one without the other.
    averaging_ = static_cast<std::uint16_t>(256 / rate());
    groupCount_ = static_cast<std::uint8_t>(255 / averaging_);
    if (hooks_.averagingChanged) hooks_.averagingChanged(averaging_, groupCount_);
    notify();
    log_.addlogfile("Sampling rate: " + std::string(samplingRateText()));
}

void OptionsModel::ComboBox5Change() {
    updatePointsOnScreen();
    if (hooks_.resetChartSeries) hooks_.resetChartSeries();
    notify();
    log_.addlogfile("Minutes on screen: " + std::string(minutesText()));
}

void OptionsModel::Button1Click() {
    // The take-over runs first, so the value written is the one now in force, even if a write then
    // fails.
    Edit1Change();
    std::exception_ptr firstError;
    const auto tryWrite = [&](std::string_view key, const std::string& value) {
        try {
            file_.writeConfig(key, value);
        } catch (...) {
            // Only the first failure is kept; the second write is still tried before that failure
            // is rethrown.
            if (!firstError) firstError = std::current_exception();
        }
    };
    tryWrite(SensitivitySetting::kKey, SensitivitySetting::write(sensitivity_, decimalSeparator_));
    tryWrite(SamplingRateSetting::kKey, SamplingRateSetting::write(rateIndex_));
    if (firstError) std::rethrow_exception(firstError);
}

void OptionsModel::Button2Click() {
    visible_ = false;
    notify();
}

double OptionsModel::Edit1Change() {
    const SensitivitySetting::Taken taken = SensitivitySetting::takeOver(sensitivityText_);
    // A text that is not taken is replaced by "1", and that factor goes into every
    // header written afterwards: the replacement is said once, with the text refused.
    if (taken.fieldText != sensitivityText_) {
        rejectedSensitivityText_ = sensitivityText_;
        log_.addlogfile(sensitivityRejectedLine(sensitivityText_), recording::Severity::Warning);
        fallbackInUse_ = true;
    } else {
        rejectedSensitivityText_.reset();
        // The factor 1 that stood in for a refused text is replaced: said once, so the
        // log's last word on the sensitivity is the one in force.
        if (fallbackInUse_ && taken.value != 1.0) log_.addlogfile(sensitivityReplacedLine(taken.fieldText));
        fallbackInUse_ = false;
    }
    // A refused text leaves the field at "1", so a later take-over with no new typing reaches the
    // else branch with 1.0 and clears fallbackInUse_ without a log line.
    sensitivityText_ = taken.fieldText;
    setSensitivity(taken.value);
    notify();
    return sensitivity_;
}

std::string OptionsModel::sensitivityReplacedLine(std::string_view text) {
    return "Sensitivity: " + std::string(text) + " nT/bit is used in place of 1 nT/bit";
}

std::string OptionsModel::sensitivityRejectedLine(std::string_view text) {
    return "Sensitivity: \"" + std::string(text) + "\" is not a number with a full stop; 1 nT/bit is used";
}

void OptionsModel::RadioButton1Click() {
    rotation_ = Rotation::EveryMidnight;
    // rotation_ is set before the hook and notify() run, so both see the new choice.
    if (hooks_.followMidnight) hooks_.followMidnight();
    notify();
    log_.addlogfile("Open new file: Every midnight");
}

void OptionsModel::RadioButton2Click() {
    rotation_ = Rotation::EveryHour;
    if (hooks_.followCurrentHour) hooks_.followCurrentHour();
    notify();
    log_.addlogfile("Open new file: Every hour");
}

bool OptionsModel::pickSamplingRate(int index) {
    // The bound is the size of the text list, 9, which equals the size of kRates, so an accepted
    // index is valid for rate().
    if (!runControlsEnabled_ || index < 0 || index >= static_cast<int>(kRateTexts.size())) return false;
    rateIndex_ = index;
    ComboBox2Change();
    return true;
}

bool OptionsModel::pickMinutes(int index) {
    // Gated by minutesEnabled_, not by the run controls; only a fast rate disables this list.
    if (!minutesEnabled_ || index < 0 || index >= static_cast<int>(kMinutesTexts.size())) return false;
    minutesIndex_ = index;
    ComboBox5Change();
    return true;
}

bool OptionsModel::typeSensitivity(std::string_view text) {
    if (!runControlsEnabled_) return false;
    // Only stores the text. It becomes Sensitivity at the next Edit1Change, and any earlier
    // refusal is forgotten.
    sensitivityText_ = std::string(text);
    rejectedSensitivityText_.reset();
    notify();
    return true;
}

bool OptionsModel::setAutostart(bool ticked) {
    if (!runControlsEnabled_) return false;
    autostart_ = ticked;
    notify();
    return true;
}

void OptionsModel::setRunControlsEnabled(bool enabled) {
    runControlsEnabled_ = enabled;
    notify();
}

void OptionsModel::show() {
    visible_ = true;
    notify();
}

// Requires rateIndex_ in 0..8; minutes() likewise requires minutesIndex_ in 0..2.
int OptionsModel::rate() const { return kRates[rateIndex_]; }

int OptionsModel::minutes() const { return kMinutes[minutesIndex_]; }

void OptionsModel::updatePointsOnScreen() {
    // Samples per second times minutes times 60: 64 Hz over 10 minutes gives 38400 points.
    pointsOnScreen_ = rate() * minutes() * 60;
    if (hooks_.pointsOnScreenChanged) hooks_.pointsOnScreenChanged(pointsOnScreen_);
}

void OptionsModel::setSensitivity(double value) {
    sensitivity_ = value;
    if (hooks_.sensitivityChanged) hooks_.sensitivityChanged(value);
}

void OptionsModel::notify() {
    if (hooks_.changed) hooks_.changed();
}

}  // namespace zuva::settings
