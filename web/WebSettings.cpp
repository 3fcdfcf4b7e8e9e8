/*
 * Reads zuva-web's settings: the MQTT part through MqttSettings, then Listen, Title and Network
 * from the Web section. Each rejected value adds a line to problems and keeps its default, so read
 * still returns complete settings.
 */
#include "web/WebSettings.h"

#include <charconv>

namespace zuva::web {

bool WebSettings::parseListen(const std::string& text, std::string& host, int& port) {
    // The last colon separates the port, so "[::1]:8080" gives host "::1" and port 8080.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        // "[]" is refused because an empty bracketed host is under 3 characters.
        if (h.back() != ']' || h.size() < 3) return false;
        h = h.substr(1, h.size() - 2);
    }
    const std::string p = text.substr(colon + 1);
    int value = 0;
    const auto r = std::from_chars(p.data(), p.data() + p.size(), value);
    // Trailing characters such as "80x", a leading '+' and port 0 are all refused.
    if (p.empty() || r.ec != std::errc{} || r.ptr != p.data() + p.size() || value < 1 || value > 65535) return false;
    // host and port are written only on success, so a failed parse leaves the caller's defaults.
    host = h;
    port = value;
    return true;
}

WebSettings WebSettings::read(const settings::SettingsFile& file, std::vector<std::string>& problems) {
    WebSettings s;
    s.mqtt = network::MqttSettings::read(file, problems);
    const std::string listen = file.readString(kSection, "Listen", "");
    if (!listen.empty() && !parseListen(listen, s.host, s.port))
        problems.push_back("Web setting Listen=" + listen + " not taken: ADDRESS:PORT is needed, e.g. 127.0.0.1:8080");
    // A title longer than 120 bytes is cut to its first 120 bytes.
    s.title = file.readString(kSection, "Title", s.title).substr(0, 120);
    const std::string network = file.readString(kSection, "Network", s.network);
    // Only 1 to 8 ASCII letters or digits are accepted.
    if (network.empty() || network.size() > 8 ||
        network.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
        problems.push_back("Web setting Network=" + network + " not taken: up to 8 letters or digits are needed");
    } else {
        s.network = network;
    }
    return s;
}

}  // namespace zuva::web
