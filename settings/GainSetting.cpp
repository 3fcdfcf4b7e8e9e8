/*
 * Turns a stored Gain text into an index. Unparsable text yields conversionError, and a number
 * outside 0..kGainCount-1 yields a log line. In both cases the index stays empty. load reads the
 * key with kDefault and writes any log line as a warning.
 */
#include "settings/GainSetting.h"

#include "recording/LogSink.h"
#include "settings/DecimalInteger.h"
#include "settings/SettingsFile.h"

namespace zuva::settings {

GainSetting::Reading GainSetting::read(std::string_view stored) {
    Reading reading;
    const auto value = DecimalInteger::parse(stored);
    if (!value) {
        reading.conversionError = "'" + std::string(stored) + "' is not a valid integer value";
        return reading;
    }
    // The index is left unset here. Only the log line carries the outcome.
    if (*value < 0 || *value >= kGainCount) {
        reading.logLine = "Error: stored Gain " + std::to_string(*value) + " is not 0..3, gain 1 selected";
        return reading;
    }
    reading.index = *value;
    return reading;
}

GainSetting::Reading GainSetting::load(const SettingsFile& file, recording::LogSink& log) {
    Reading reading = read(file.readConfig(kKey, kDefault));
    if (reading.logLine) log.addlogfile(*reading.logLine, recording::Severity::Warning);
    return reading;
}

// A missing index is stored as "-1", which read() later reports as out of range.
std::string GainSetting::write(std::optional<int> index) { return index ? std::to_string(*index) : "-1"; }

}  // namespace zuva::settings
