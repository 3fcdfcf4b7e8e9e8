#pragma once

#include <optional>
#include <string>

namespace zuva::settings {

// Who may read and change a settings file. The file names the output directory and
// the broker and may hold the broker's password, so a file that any user may change
// is warned about, and a password is taken only from a file that other users can
// neither read nor write (owner and group only, as for a password file).
class SettingsFileAccess {
public:
    // The warning line for a file that others may write; nullopt when they may not
    // (or the file is missing).
    static std::optional<std::string> othersMayWrite(const std::string& path);
    // Why a password in the file is refused; nullopt when others have no access.
    static std::optional<std::string> passwordRefusal(const std::string& path);
};

}  // namespace zuva::settings
