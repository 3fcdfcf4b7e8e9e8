/*
 * Reads a settings file's permission bits with stat() and turns unsafe ones into a warning line or
 * a refusal of the stored password. A file that cannot be stat'ed gives neither.
 */
#include "settings/SettingsFileAccess.h"

#include <sys/stat.h>

#include <cstdio>

namespace zuva::settings {

namespace {

std::string modeText(mode_t mode) {
    char text[8];
    // Prints the permission bits plus setuid, setgid and sticky as four octal digits, such as
    // "0666"; eight bytes hold these digits and the NUL.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::optional<std::string> SettingsFileAccess::othersMayWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) == 0) return std::nullopt;
    return "Warning: any user may change the settings file " + path + " (mode " + modeText(st.st_mode) +
           "); it names the output directory and the broker: make it writable by its owner alone (chmod o-w " +
           path + ")";
}

std::optional<std::string> SettingsFileAccess::passwordRefusal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Any of the others bits refuses the password, execute included; the group bits are not looked
    // at.
    if ((st.st_mode & S_IRWXO) == 0) return std::nullopt;
    // Mode 0644 is reported as others who may "read".
    return "Mqtt Password in " + path + " refused: other users may " +
           std::string((st.st_mode & S_IROTH) != 0 ? "read" : "change") + " the file (mode " + modeText(st.st_mode) +
           "); make it readable and writable by its owner (and group) alone (chmod 600 " + path +
           ") or give the password in a PasswordFile";
}

}  // namespace zuva::settings
