#pragma once

#include <optional>
#include <string>

namespace zuva::app {

// The headless recorder as a program: the program core bound to the Qt event loop
// without windows, the station's service side (HeadlessStation) around it, one status
// line per completed second on standard output, SIGINT and SIGTERM running the
// shut-down. Shared by zuva-station and "zuva-logger --headless".
class StationProgram {
public:
    struct Options {
        std::optional<std::string> config;  // checked by the caller to exist
        bool everyHour = false;
        std::optional<std::string> remarks;
    };

    // Runs until a signal ends the program; the exit status. programName prefixes
    // the error lines on standard error.
    static int run(int argc, char** argv, const Options& options, const char* programName);
};

}  // namespace zuva::app
