#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"

namespace zuva::network {

// The MQTT connection as the settings file's section "Mqtt" gives it. An empty Host
// switches publishing off. The password comes from the settings file itself or from
// a password file that only its owner may read; it never appears in a log line. A
// setting that keeps the connection from starting (a refused password file, a CA
// file that cannot be read, no user name) leaves the host set and says why in
// `blocked`: a station then still queues its messages, so that they go out once
// the cause is mended.
struct MqttSettings {
    std::string host;               // empty: off
    int port = 1883;                // 8883 by default with a CA file, 1883 without
    std::string username;
    std::string password;           // from Password or PasswordFile; never logged
    std::string caFile;             // TLS with verification of the broker's certificate
    std::string clientId;           // default: the username
    int level = 1;                  // publication level
    int secondsPerMessage = 10;     // 1..60 one-second values per message
    std::uint64_t queueMegabytes = 256;  // the most the on-disk queue holds
    std::string blocked;            // why no connection can start; empty: none keeps it

    static constexpr std::uint64_t kMegabytesPerQueueDay = 40;  // the old QueueDays, converted
    // The password stood in a settings file others may read or change and was refused:
    // the broker is not contacted (a station keeps its messages in the queue).
    bool passwordRefused = false;
    // The PasswordFile was refused (its mode, owner or kind): `blocked` says why.
    bool passwordFileRefused = false;

    static constexpr const char* kSection = "Mqtt";

    bool enabled() const { return !host.empty(); }
    // Enabled, and nothing keeps the connection from starting.
    bool usable() const { return enabled() && blocked.empty(); }
    bool tls() const { return !caFile.empty(); }
    // "host:port", for log lines.
    std::string endpoint() const { return host + ":" + std::to_string(port); }

    // Reads the section. Every value that cannot be taken keeps its default and
    // adds one message to `problems`; so does the old QueueDays, converted at
    // 40 MB a day. What keeps the connection from starting goes to `blocked`.
    static MqttSettings read(const settings::SettingsFile& file, std::vector<std::string>& problems);

    // The password from a file that must be a regular file of this user, readable
    // by nobody else; its first line is the password. A symbolic link is followed
    // once and its target checked (a link to a link is refused). Returns false with
    // the reason, naming the target, in `problem` when the file is refused.
    static bool readPasswordFile(const std::string& path, std::string& password, std::string& problem);
};

}  // namespace zuva::network
