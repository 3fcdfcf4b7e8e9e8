#include "network/CollectorSettings.h"

#include <cctype>

namespace zuva::network {

CollectorSettings CollectorSettings::read(const settings::SettingsFile& file, std::vector<std::string>& problems) {
    CollectorSettings s;
    s.mqtt = MqttSettings::read(file, problems);
    s.share = file.readString(kSection, "Share", "");
    if (s.share.find_first_of("/+#") != std::string::npos) {
        problems.push_back("Collector setting Share=" + s.share + " not taken: a name without '/', '+' or '#' is needed");
        s.share.clear();
    }
    const auto yes = [&file](const char* key) {
        std::string v = file.readString(kSection, key, "");
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v == "yes";
    };
    s.imagCdf = yes("ImagCdf");
    s.imagCdfGzip = yes("ImagCdfGzip");
    return s;
}

}  // namespace zuva::network
