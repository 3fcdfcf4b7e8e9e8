#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/CommonOptions.h"

namespace zuva::app {

// The command line of zuva-station, the headless recorder:
//   zuva-station [--every-hour] [--remarks TEXT] [--config PATH]
//   zuva-station --check-config PATH [--before-start]
// "--headless" is taken and ignored, so that a unit written for
// "zuva-logger --headless" keeps working with the program's name changed.
// Throws CommandLineError (app/CommandLine.h) with the message to print before the usage.
struct StationCommandLine : CommonOptions {
    std::optional<std::string> checkConfig;
    bool beforeStart = false;

    static StationCommandLine parse(const std::vector<std::string>& args);
    static const char* usage();
};

}  // namespace zuva::app
