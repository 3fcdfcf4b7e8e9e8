// zuva-station: the headless recorder of the ZUVA-7k magnetometer, made to run
// unattended as a systemd service on a station PC without a desktop (QtCore only).
//
//   zuva-station [--every-hour] [--remarks TEXT] [--config PATH]
//   zuva-station --check-config PATH [--before-start]
//
// Records as "zuva-logger --headless" does: the start-up sequence, one status line per
// completed second, the shut-down on SIGINT or SIGTERM, every event-log line on
// standard error for the journal, READY, STATUS and the watchdog for the service
// manager. --check-config reads a settings file as the station would and prints one
// line for each problem; the unit runs it before each start.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/StationCommandLine.h"
#include "app/StationConfigCheck.h"
#include "app/StationProgram.h"
#include "settings/GivenSettingsFile.h"
#include "zuva/ZuvaVersion.h"

namespace {

constexpr const char* kProgram = "zuva-station";

// Exit status 0 when nothing is wrong; 1 for any problem, or with --before-start
// for faults of the file alone (warnings about the port or directory still printed).
// Under the service manager (standard error is the journal) each line carries its
// severity, as the station's own lines do: errors and warnings show with -p warning.
int checkConfig(const std::string& path, bool beforeStart) {
    const auto findings = zuva::app::StationConfigCheck::check(path);
    const char* journal = std::getenv("JOURNAL_STREAM");
    const bool toJournal = journal != nullptr && *journal != '\0';
    for (const auto& finding : findings) {
        const char* severity = !toJournal ? "" : finding.fault ? "<3>" : "<4>";
        std::fprintf(stderr, "%s%s\n", severity, zuva::app::StationConfigCheck::format(path, finding).c_str());
    }
    if (findings.empty()) {
        std::printf("%s: no problems found\n", path.c_str());
        return 0;
    }
    if (beforeStart) return zuva::app::StationConfigCheck::anyFault(findings) ? 1 : 0;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    zuva::app::StationCommandLine args;
    try {
        args = zuva::app::StationCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const zuva::app::CommandLineError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        std::fputs(zuva::app::StationCommandLine::usage(), stderr);
        return 2;
    }
    if (args.help) {
        std::fputs(zuva::app::StationCommandLine::usage(), stdout);
        return 0;
    }
    if (args.version) {
        std::printf("%s %s\n", kProgram, zuva::kVersion);
        return 0;
    }
    if (args.checkConfig) return checkConfig(*args.checkConfig, args.beforeStart);
    if (args.config) {
        if (const std::string problem = zuva::settings::GivenSettingsFile::problem(*args.config); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
            return 1;
        }
    }
    try {
        return zuva::app::StationProgram::run(argc, argv, {args.config, args.everyHour, args.remarks}, kProgram);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 1;
    }
}
