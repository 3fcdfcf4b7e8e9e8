#include "network/MqttSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "settings/SettingsFileAccess.h"


namespace zuva::network {

namespace {

// An integer within [low, high]; empty text keeps the default without a problem.
int readInteger(const settings::SettingsFile& file, const char* key, int low, int high, int fallback,
                std::vector<std::string>& problems) {
    const std::string text = file.readString(MqttSettings::kSection, key, "");
    if (text.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high) {
        problems.push_back(std::string("Mqtt setting ") + key + "=" + text + " not taken: a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high) + " is needed; using " +
                           std::to_string(fallback));
        return fallback;
    }
    return static_cast<int>(value);
}

}  // namespace

bool MqttSettings::readPasswordFile(const std::string& path, std::string& password, std::string& problem) {
    // A link is followed once: the file the password is read from is its target.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char buffer[4096];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n > 0) {
            target.assign(buffer, static_cast<std::size_t>(n));
            const auto slash = path.rfind('/');
            if (target[0] != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
    }
    const std::string named = target == path ? "Mqtt PasswordFile " + path
                                             : "Mqtt PasswordFile " + path + " (a link to " + target + ")";
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        problem = named + " cannot be read: " +
                  (errno == ELOOP ? std::string("the link leads to another link, which is not followed")
                                  : std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = named + " refused: not a regular file";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        problem = named + " refused: it belongs to another user";
        return false;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        problem = named + " refused: others may read it; make it readable by its owner alone (chmod 600 " + target + ")";
        return false;
    }
    std::string content;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > 4096) break;
    }
    ::close(fd);
    const auto lineEnd = content.find_first_of("\r\n");
    password = content.substr(0, lineEnd);
    if (password.empty()) {
        problem = named + " refused: its first line is empty";
        return false;
    }
    return true;
}

MqttSettings MqttSettings::read(const settings::SettingsFile& file, std::vector<std::string>& problems) {
    MqttSettings s;
    s.host = file.readString(kSection, "Host", "");
    s.username = file.readString(kSection, "Username", "");
    s.caFile = file.readString(kSection, "CaFile", "");
    s.clientId = file.readString(kSection, "ClientId", "");
    if (s.clientId.empty()) s.clientId = s.username;
    s.port = readInteger(file, "Port", 1, 65535, s.tls() ? 8883 : 1883, problems);
    s.level = readInteger(file, "Level", 1, 4, 1, problems);
    s.secondsPerMessage = readInteger(file, "SecondsPerMessage", 1, 60, 10, problems);
    const std::string days = file.readString(kSection, "QueueDays", "");
    if (!file.readString(kSection, "QueueMegabytes", "").empty()) {
        s.queueMegabytes = static_cast<std::uint64_t>(readInteger(file, "QueueMegabytes", 1, 1048576, 256, problems));
        if (!days.empty())
            problems.push_back("Mqtt setting QueueDays=" + days + " ignored: QueueMegabytes replaces it");
    } else if (!days.empty()) {
        const int converted = readInteger(file, "QueueDays", 1, 366, 7, problems);
        s.queueMegabytes = static_cast<std::uint64_t>(converted) * kMegabytesPerQueueDay;
        problems.push_back("Mqtt setting QueueDays=" + std::to_string(converted) + " read as QueueMegabytes=" +
                           std::to_string(s.queueMegabytes) + " (" + std::to_string(kMegabytesPerQueueDay) +
                           " MB a day); QueueMegabytes replaces QueueDays");
    }

    const std::string passwordFile = file.readString(kSection, "PasswordFile", "");
    if (!passwordFile.empty()) {
        std::string problem;
        if (!readPasswordFile(passwordFile, s.password, problem)) {
            s.passwordFileRefused = true;
            if (s.enabled()) s.blocked = problem;
            else problems.push_back(problem);
        }
    } else {
        s.password = file.readString(kSection, "Password", "");
        if (!s.password.empty()) {
            if (const auto refusal = settings::SettingsFileAccess::passwordRefusal(file.path())) {
                problems.push_back(*refusal + (s.enabled() ? "; " + s.endpoint() + " is not contacted until then" : ""));
                s.password.clear();
                s.passwordRefused = true;
            }
        }
    }
    if (s.enabled() && s.blocked.empty() && !s.caFile.empty() && ::access(s.caFile.c_str(), R_OK) != 0)
        s.blocked = "Mqtt CaFile " + s.caFile + " cannot be read: " + std::strerror(errno);
    if (s.enabled() && s.blocked.empty() && s.clientId.empty()) s.blocked = "Mqtt setting Username (or ClientId) is empty";
    return s;
}

}  // namespace zuva::network
