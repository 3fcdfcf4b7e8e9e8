#pragma once

#include <string>

namespace zuva::settings {

// A settings file named on the command line (--config PATH) must be there: a typo
// in a unit or a script would otherwise start the program on defaults and create
// the file at exit, recording with settings nobody chose. Only the file beside the
// program, used when no path is given, may be missing (first run).
class GivenSettingsFile {
public:
    // Why the given path cannot be the settings file, or "" when it can:
    // "the settings file /etc/x.ini named by --config does not exist".
    static std::string problem(const std::string& path);
};

}  // namespace zuva::settings
