#include "app/StationConfigCheck.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "network/CaFile.h"
#include "network/MqttSettings.h"
#include "serial/PortDevice.h"
#include "settings/BoundedFileReader.h"
#include "settings/ComPortSetting.h"
#include "settings/DecimalInteger.h"
#include "settings/GainSetting.h"
#include "settings/IniText.h"
#include "settings/NearestName.h"
#include "settings/OutputDirectorySetting.h"
#include "settings/SamplingRateSetting.h"
#include "settings/SensitivitySetting.h"
#include "settings/SettingsFile.h"
#include "settings/StartSetting.h"
#include "settings/StationSettings.h"
#include "settings/StrictReal.h"

namespace zuva::app {

namespace {

using Finding = StationConfigCheck::Finding;

// The sections and keys a station reads ("TForm1": the window's placement, present
// when the file was also used by the window).
const std::vector<std::pair<std::string, std::vector<std::string>>>& knownSections() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> sections{
        {std::string(settings::SettingsFile::kConfigSection),
         {std::string(settings::ComPortSetting::kKey), std::string(settings::GainSetting::kKey),
          std::string(settings::SensitivitySetting::kKey), std::string(settings::SamplingRateSetting::kKey),
          std::string(settings::StartSetting::kKey), std::string(settings::OutputDirectorySetting::kKey)}},
        {settings::StationSettings::kSection,
         {"IagaCode", "Name", "Institute", "Latitude", "Longitude", "Elevation", "Orientation", "DataType",
          "IagaOutput", "ImagCdfOutput", "ImagCdfGzip", "TermsOfUse"}},
        {network::MqttSettings::kSection,
         {"Host", "Port", "Username", "Password", "PasswordFile", "CaFile", "ClientId", "Level", "SecondsPerMessage",
          "QueueDays", "QueueMegabytes"}},
        {"TForm1", {"Left", "Top", "Width", "Height", "Maximized"}},
    };
    return sections;
}

// Section and key names are matched without regard to letter case, as the file is read.
std::string lowered(std::string_view name) {
    std::string out;
    for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && settings::NearestName::distance(a, b) == 0;
}

const std::vector<std::string>* keysOf(std::string_view section) {
    for (const auto& [name, keys] : knownSections())
        if (sameName(name, section)) return &keys;
    return nullptr;
}

// The section, other than `section`, that knows the key; "" when none does.
std::string otherSectionOf(std::string_view key, std::string_view section) {
    for (const auto& [name, keys] : knownSections()) {
        if (sameName(name, section)) continue;
        for (const std::string& k : keys)
            if (sameName(k, key)) return name;
    }
    return "";
}

std::vector<std::string> sectionNames() {
    std::vector<std::string> names;
    for (const auto& entry : knownSections()) names.push_back(entry.first);
    return names;
}

std::string lineOf(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value);
}

// Unknown sections and keys, sections given twice; the line of each key for the
// findings about values.
void checkNames(std::string_view text, std::vector<Finding>& findings,
                std::map<std::string, std::size_t>& lines) {
    std::set<std::string> seenSections;
    std::string current;
    bool currentKnown = true;
    bool currentRepeated = false;
    settings::IniText::forEachEntry(text, [&](const settings::IniText::Entry& e) {
        if (e.key.empty()) {
            currentRepeated = !seenSections.insert(lowered(e.section)).second;
            current = std::string(e.section);
            currentKnown = keysOf(e.section) != nullptr;
            if (!currentKnown) {
                findings.push_back({true, e.line,
                                    "unknown section [" + current + "]; the nearest known one is [" +
                                        settings::NearestName::find(e.section, sectionNames()) + "]"});
            } else if (currentRepeated) {
                findings.push_back({true, e.line,
                                    "section [" + current + "] is given a second time; only the first is read"});
            }
            return;
        }
        if (seenSections.empty()) {
            findings.push_back({true, e.line, lineOf(e.key, e.value) + " stands before any section and is not read"});
            return;
        }
        if (!currentKnown || currentRepeated) return;
        const std::vector<std::string>& keys = *keysOf(current);
        const auto known = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return sameName(k, e.key); });
        if (known == keys.end()) {
            const std::string other = otherSectionOf(e.key, current);
            if (!other.empty()) {
                findings.push_back({true, e.line,
                                    "unknown key " + std::string(e.key) + " in [" + current + "]; it belongs in [" +
                                        other + "]"});
            } else {
                findings.push_back({true, e.line,
                                    "unknown key " + std::string(e.key) + " in [" + current +
                                        "]; the nearest known one is " + settings::NearestName::find(e.key, keys)});
            }
            return;
        }
        if (!lines.emplace(lowered(current + "/" + *known), e.line).second) {
            findings.push_back({true, e.line, *known + " is given a second time in [" + current +
                                                  "]; only the first is read"});
        }
    });
}

// The line of a key, 0 when unknown.
std::size_t lineFor(const std::map<std::string, std::size_t>& lines, const std::string& id) {
    const auto it = lines.find(lowered(id));
    return it == lines.end() ? 0 : it->second;
}

void checkConfigValues(const settings::SettingsFile& file, const std::map<std::string, std::size_t>& lines,
                       std::vector<Finding>& findings) {
    const auto lineOfKey = [&lines](std::string_view key) { return lineFor(lines, "Config/" + std::string(key)); };
    const auto stored = [&file](std::string_view key) -> std::optional<std::string> {
        const std::string marker = "\x01";
        const std::string value = file.readConfig(key, marker);
        if (value == marker) return std::nullopt;
        return value;
    };

    if (const auto gain = stored(settings::GainSetting::kKey)) {
        const auto reading = settings::GainSetting::read(*gain);
        if (reading.conversionError || reading.logLine) {
            findings.push_back({true, lineOfKey(settings::GainSetting::kKey),
                                "Gain=" + *gain + " is out of range: 0 (gain 1), 1 (10), 2 (100) or 3 (1000)"});
        }
    }
    if (const auto rate = stored(settings::SamplingRateSetting::kKey)) {
        const auto value = settings::DecimalInteger::parse(*rate);
        if (!value || *value < 0 || *value >= settings::SamplingRateSetting::kRateCount) {
            findings.push_back({true, lineOfKey(settings::SamplingRateSetting::kKey),
                                "SamplingRate=" + *rate + " is out of range: 0 (1 Hz) to 8 (256 Hz); the station "
                                "would record at " +
                                    std::to_string(256 >> (8 - settings::SamplingRateSetting::read(*rate))) + " Hz"});
        }
    }
    if (const auto sensitivity = stored(settings::SensitivitySetting::kKey)) {
        std::string text = *sensitivity;
        if (const auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        const auto value = settings::StrictReal::parse(text);
        if (!value || !(*value > 0)) {
            findings.push_back({true, lineOfKey(settings::SensitivitySetting::kKey),
                                "sensitivity=" + *sensitivity + " is out of range: a number above 0 in nT per bit "
                                "(such as 2.393E-5); the station would take 1"});
        }
    }
    if (const auto start = stored(settings::StartSetting::kKey)) {
        if (*start != "Yes" && *start != "Not") {
            findings.push_back({true, lineOfKey(settings::StartSetting::kKey),
                                "Start=" + *start + " is neither Yes nor Not (letter case counts); the recording "
                                "would not start by itself"});
        }
    }
}

void checkPort(const settings::SettingsFile& file, std::size_t line, std::vector<Finding>& findings) {
    const std::string port = settings::ComPortSetting::load(file);
    if (port.empty() || port == settings::ComPortSetting::kNoPort) {
        findings.push_back({false, line,
                            "no serial port is set (ComPort=" + port +
                                "); the station records nothing until ComPort names one"});
        return;
    }
    const auto state = serial::PortDevice::inspect(port);
    if (state.kind == serial::PortDevice::Kind::Missing) {
        findings.push_back({false, line, "the port " + port + " is not there; the station waits for it"});
    } else if (state.kind == serial::PortDevice::Kind::NotSerial) {
        findings.push_back({false, line, "the port " + port + " is not a serial device: " + state.reason});
    } else if (::access(port.c_str(), R_OK | W_OK) != 0) {
        findings.push_back({false, line,
                            "the port " + port + " cannot be opened by this user: " + std::strerror(errno) +
                                " (the service user must be in the port's group, usually dialout)"});
    }
}

// The user the check runs as, for the messages: the service user when the unit runs it.
std::string userName() {
    if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
    return "uid " + std::to_string(::geteuid());
}

void checkOutputDirectory(const settings::SettingsFile& file, std::size_t line, std::vector<Finding>& findings) {
    const std::string directory = file.readConfig(settings::OutputDirectorySetting::kKey, "");
    if (directory.empty()) {
        findings.push_back({false, line,
                            "no OutputDirectory is set; data files would go to the working directory"});
        return;
    }
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        findings.push_back({false, line,
                            "the output directory " + directory + " is missing (" + std::strerror(errno) +
                                "); the station waits for it"});
    } else if (!S_ISDIR(st.st_mode)) {
        findings.push_back({false, line, "the output directory " + directory + " is not a directory"});
    } else if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        findings.push_back({false, line,
                            "the output directory " + directory + " is not writable by " + userName() + ": " +
                                std::strerror(errno)});
    }
}

void checkStation(const settings::SettingsFile& file, const std::map<std::string, std::size_t>& lines,
                  std::vector<Finding>& findings) {
    std::vector<std::string> problems;
    settings::StationSettings::read(file, problems);
    for (const std::string& p : problems) {
        // "Station setting KEY=VALUE not taken: ..."
        const std::string prefix = "Station setting ";
        std::size_t line = 0;
        if (p.rfind(prefix, 0) == 0) line = lineFor(lines, "Station/" + p.substr(prefix.size(), p.find('=') - prefix.size()));
        findings.push_back({true, line, p});
    }
}

void checkMqtt(const settings::SettingsFile& file, const std::map<std::string, std::size_t>& lines,
               std::vector<Finding>& findings) {
    std::vector<std::string> problems;
    const network::MqttSettings mqtt = network::MqttSettings::read(file, problems);
    // What keeps publishing from starting is an error too; the messages would only be queued.
    if (!mqtt.blocked.empty())
        problems.push_back(mqtt.blocked + "; publishing to " + mqtt.endpoint() + " cannot start");
    for (const std::string& p : problems) {
        // "Mqtt setting Port=..." or "Mqtt PasswordFile /path ...": the line of that key.
        std::size_t line = 0;
        for (const std::string& key : *keysOf(network::MqttSettings::kSection)) {
            if (p.find("setting " + key + "=") != std::string::npos || p.rfind("Mqtt " + key + " ", 0) == 0 ||
                p.rfind("Mqtt setting " + key + " ", 0) == 0) {
                line = lineFor(lines, std::string("Mqtt/") + key);
                break;
            }
        }
        // The old QueueDays still works (converted): a warning, not a fault.
        const bool fault = p.rfind("Mqtt setting QueueDays=", 0) != 0 || p.find(" not taken:") != std::string::npos;
        findings.push_back({fault, line, p});
    }
    const std::string caFile = file.readString(network::MqttSettings::kSection, "CaFile", "");
    if (!caFile.empty() && ::access(caFile.c_str(), R_OK) == 0) {
        if (const std::string problem = network::CaFile::loadProblem(caFile); !problem.empty()) {
            findings.push_back({true, lineFor(lines, "Mqtt/CaFile"), "Mqtt CaFile " + caFile + " " + problem});
        }
    }
}

}  // namespace

std::vector<Finding> StationConfigCheck::check(const std::string& path) {
    const auto read = settings::BoundedFileReader::read(path, 1 << 20);
    if (read.status != settings::BoundedFileReader::Status::Read) {
        std::string why = "cannot be read";
        if (read.status == settings::BoundedFileReader::Status::Missing) why = "does not exist";
        if (read.status == settings::BoundedFileReader::Status::TooLarge) why = "is larger than 1 MiB: no settings file";
        if (read.status == settings::BoundedFileReader::Status::Failed) why += std::string(": ") + std::strerror(read.error);
        return {{true, 0, "the settings file " + why}};
    }
    std::vector<Finding> findings;
    std::map<std::string, std::size_t> lines;
    checkNames(read.content, findings, lines);
    const settings::SettingsFile file(path);
    checkConfigValues(file, lines, findings);
    checkStation(file, lines, findings);
    checkMqtt(file, lines, findings);
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    checkPort(file, lineFor(lines, "Config/ComPort"), findings);
    checkOutputDirectory(file, lineFor(lines, "Config/OutputDirectory"), findings);
    return findings;
}

std::string StationConfigCheck::format(const std::string& path, const Finding& finding) {
    std::string out = path;
    if (finding.line > 0) out += ":" + std::to_string(finding.line);
    out += finding.fault ? ": error: " : ": warning: ";
    return out + finding.text;
}

bool StationConfigCheck::anyFault(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.fault; });
}

}  // namespace zuva::app
