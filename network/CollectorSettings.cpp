#include "network/CollectorSettings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace zuva::network {

namespace {

// A whole number within [low, high] from section Collector; empty keeps the default.
std::uint64_t readLimit(const settings::SettingsFile& file, const char* key, std::uint64_t low, std::uint64_t high,
                        std::uint64_t fallback, std::vector<std::string>& problems) {
    const std::string text = file.readString(CollectorSettings::kSection, key, "");
    if (text.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == '-' || value < low || value > high) {
        problems.push_back(std::string("Collector setting ") + key + "=" + text + " not taken: a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high) + " is needed; using " +
                           std::to_string(fallback));
        return fallback;
    }
    return value;
}

}  // namespace

CollectorSettings CollectorSettings::read(const settings::SettingsFile& file, std::vector<std::string>& problems) {
    CollectorSettings s;
    s.mqtt = MqttSettings::read(file, problems);
    s.share = file.readString(kSection, "Share", "");
    if (s.share.find_first_of("/+#") != std::string::npos) {
        problems.push_back("Collector setting Share=" + s.share + " not taken: a name without '/', '+' or '#' is needed");
        s.share.clear();
    }
    const archive::ArchiveLimits defaults;
    s.limits.maxStations = static_cast<std::uint32_t>(readLimit(file, "MaxStations", 1, 100000, defaults.maxStations, problems));
    s.limits.newDaysPerHour =
        static_cast<std::uint32_t>(readLimit(file, "NewDaysPerHour", 1, 1000, defaults.newDaysPerHour, problems));
    s.limits.acceptDays = static_cast<std::uint32_t>(readLimit(file, "AcceptDays", 1, 100000, defaults.acceptDays, problems));
    s.limits.quarantineBytes =
        readLimit(file, "QuarantineMegabytes", 1, 100000, defaults.quarantineBytes / (1024 * 1024), problems) * 1024 * 1024;
    const auto yes = [&file](const char* key) {
        std::string v = file.readString(kSection, key, "");
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v == "yes";
    };
    s.imagCdf = yes("ImagCdf");
    s.imagCdfGzip = yes("ImagCdfGzip");
    // Several collectors of one shared subscription would each ask every station: only
    // the one given Heal=Yes does.
    s.heal = s.share.empty();
    std::string heal = file.readString(kSection, "Heal", "");
    for (char& c : heal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (heal == "yes" || heal == "no") {
        s.heal = heal == "yes";
    } else if (!heal.empty()) {
        problems.push_back("Collector setting Heal=" + file.readString(kSection, "Heal", "") +
                           " not taken: Yes or No is needed; using " + (s.heal ? "Yes" : "No"));
    }
    // Older values go to quarantine, so healing never reaches further back than AcceptDays.
    const std::uint64_t mostDays = std::min<std::uint64_t>(s.limits.acceptDays, 400);
    s.healDays = static_cast<int>(readLimit(file, "HealDays", 1, mostDays, std::min<std::uint64_t>(7, mostDays), problems));
    return s;
}

}  // namespace zuva::network
