#include "app/StationCommandLine.h"

#include "app/CommandLine.h"

namespace zuva::app {

const char* StationCommandLine::usage() {
    return "usage: zuva-station [--every-hour] [--remarks TEXT] [--config PATH]\n"
           "       zuva-station --check-config PATH [--before-start]\n"
           "  --every-hour      begin a new data file every hour (default: every midnight)\n"
           "  --remarks TEXT    the remark written into every new data file header\n"
           "  --config PATH     the settings file (default: zuva.ini beside the program); it must exist\n"
           "  --check-config PATH\n"
           "                    read the settings as the station would and print one line for each\n"
           "                    problem; exit status 0 when there is none, 1 otherwise\n"
           "  --before-start    with --check-config: a port or output directory that is not there\n"
           "                    yet is a warning only (the station waits for both); only faults of\n"
           "                    the file itself give exit status 1\n"
           "  --version         print the version and exit\n"
           "Records without windows until SIGINT or SIGTERM; see zuva-station(1).\n";
}

StationCommandLine StationCommandLine::parse(const std::vector<std::string>& args) {
    StationCommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const Taken taken = c.take(args, i);
        if (taken == Taken::Stop) return c;
        if (taken == Taken::Yes) continue;
        if (arg == "--headless") {
            // The recorder is always headless.
        } else if (arg == "--check-config" && hasValue) {
            c.checkConfig = args[++i];
        } else if (arg.rfind("--check-config=", 0) == 0) {
            c.checkConfig = arg.substr(15);
        } else if (arg == "--before-start") {
            c.beforeStart = true;
        } else if (!arg.empty() && arg[0] != '-') {
            throw CommandLineError("zuva-station records only; data files open in zuva-logger's viewer (given: '" +
                                   arg + "')");
        } else {
            throw CommandLineError("unknown argument '" + arg + "'");
        }
    }
    if (c.checkConfig && (c.config || c.everyHour || c.remarks)) {
        throw CommandLineError("--check-config PATH checks a file and records nothing; it takes no other option "
                               "than --before-start");
    }
    if (c.beforeStart && !c.checkConfig) throw CommandLineError("--before-start goes with --check-config PATH");
    return c;
}

}  // namespace zuva::app
