#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zuva::app {

// The options zuva-logger and zuva-station both take, read the same way by both:
//   -h | --help, --version, --every-hour, --remarks TEXT, --config PATH (or --config=PATH)
struct CommonOptions {
    bool help = false;
    bool version = false;
    bool everyHour = false;
    std::optional<std::string> remarks;
    std::optional<std::string> config;

    enum class Taken {
        No,    // args[i] is none of these options (or lacks its value)
        Yes,   // taken, with its value when it has one
        Stop,  // --help or --version: the rest of the command line is not read
    };
    // Takes args[i] when it is one of the options above; i steps over the value it takes.
    Taken take(const std::vector<std::string>& args, std::size_t& i);
};

}  // namespace zuva::app
