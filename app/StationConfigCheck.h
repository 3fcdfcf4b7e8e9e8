#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zuva::app {

// A station's settings file read as the recorder will read it, and what would go
// wrong, one finding each: a fault of the file itself (an unknown key or section, a
// value out of range, a bad IAGA code, a refused password or CA file) or a warning
// about the machine around it (a port or output directory that is not there yet or
// cannot serve, no port set). The permissions are those of the user who runs the
// check: the unit runs it as the service user.
class StationConfigCheck {
public:
    struct Finding {
        bool fault = false;    // of the file itself; else a warning
        std::size_t line = 0;  // 0 when the finding is not about one line
        std::string text;
    };

    // The findings in the order of the file, then those of the machine. A file that
    // cannot be read is one fault.
    static std::vector<Finding> check(const std::string& path);

    // "PATH:LINE: error: TEXT" or "PATH: warning: TEXT", as compilers write them.
    static std::string format(const std::string& path, const Finding& finding);

    static bool anyFault(const std::vector<Finding>& findings);
};

}  // namespace zuva::app
