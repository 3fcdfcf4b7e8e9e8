#pragma once

#include <string>
#include <vector>

#include "network/MqttSettings.h"
#include "settings/SettingsFile.h"

namespace zuva::web {

// zuva-web's settings file: the broker in section "Mqtt" as zuva-collect's, and
// section "Web" with `Listen` (ADDRESS:PORT, loopback by default), `Title` of the
// pages and `Network`, the network code of the JSON answers.
struct WebSettings {
    network::MqttSettings mqtt;
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string title = "ZUVA network";
    std::string network = "NT";

    static constexpr const char* kSection = "Web";

    static WebSettings read(const settings::SettingsFile& file, std::vector<std::string>& problems);
    // "ADDRESS:PORT" ("[::1]:8080" for IPv6); false when it is not one.
    static bool parseListen(const std::string& text, std::string& host, int& port);
};

}  // namespace zuva::web
