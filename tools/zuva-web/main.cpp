// zuva-web: the network's face and door.
//
//   zuva-web --config PATH --archive DIR [--listen ADDR:PORT]
//   zuva-web --help | --version
//
// Serves the status page (/), a page per station (/station/ABC), the data service
// of the USGS geomagnetism web service's API (/ws/data/, /ws/observatories/) and
// Prometheus metrics (/metrics) over the archive that zuva-collect writes and the
// stations' retained status on the broker. It writes nothing. Ends on SIGINT or SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/common/StampedLine.h"
#include "settings/GivenSettingsFile.h"
#include "web/StatusWatch.h"
#include "web/WebServer.h"
#include "web/WebSettings.h"
#include "zuva/ZuvaVersion.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: zuva-web --config PATH --archive DIR [--listen ADDR:PORT]\n"
        "       zuva-web --help | --version\n"
        "  --config PATH       settings file: the broker in section [Mqtt] as zuva-collect's; section [Web]\n"
        "                      may set Listen, Title (of the pages) and Network (code in the JSON answers)\n"
        "  --archive DIR       the archive zuva-collect writes (DIR/<code>/ day files); only read\n"
        "  --listen ADDR:PORT  where to serve (default 127.0.0.1:8080, or [Web] Listen)\n",
        to);
}

void logLine(const std::string& line) { zuva::tools::stampedLine("zuva-web", line); }

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

int main(int argc, char** argv) {
    std::string config, archive, listen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc) {
            config = argv[++i];
        } else if (arg == "--archive" && i + 1 < argc) {
            archive = argv[++i];
        } else if (arg == "--listen" && i + 1 < argc) {
            listen = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("zuva-web %s\n", zuva::kVersion);
            return 0;
        } else {
            std::fprintf(stderr, "zuva-web: unknown argument '%s'\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    // A --config that names no file is refused before anything else: a typo in the
    // unit must not serve with a broker nobody chose.
    if (!config.empty()) {
        if (const std::string problem = zuva::settings::GivenSettingsFile::problem(config); !problem.empty()) {
            std::fprintf(stderr, "zuva-web: %s\n", problem.c_str());
            return 1;
        }
    }
    if (config.empty() || archive.empty()) {
        usage(stderr);
        return 2;
    }
    if (::access(archive.c_str(), R_OK | X_OK) != 0) {
        std::fprintf(stderr, "zuva-web: cannot read the archive %s: %s\n", archive.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<std::string> problems;
    const auto settings = zuva::web::WebSettings::read(zuva::settings::SettingsFile(config), problems);
    for (const auto& p : problems) logLine(p);
    zuva::web::WebServer::Options options;
    options.archive = archive;
    options.host = settings.host;
    options.port = settings.port;
    options.title = settings.title;
    options.network = settings.network;
    if (!listen.empty() && !zuva::web::WebSettings::parseListen(listen, options.host, options.port)) {
        std::fprintf(stderr, "zuva-web: --listen %s: ADDRESS:PORT is needed, e.g. 127.0.0.1:8080\n", listen.c_str());
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<zuva::web::StatusWatch> watch;
    if (settings.mqtt.enabled()) {
        watch = std::make_unique<zuva::web::StatusWatch>(
            settings.mqtt, settings.mqtt.clientId + "-web-" + std::to_string(::getpid()), now, logLine);
        watch->start();
    } else {
        logLine("No broker in section [Mqtt] of " + config + ": station status stays unknown");
    }
    const auto start = now();
    zuva::web::WebServer server(
        options,
        [&watch, start] {
            if (watch) return watch->snapshot();
            zuva::web::StatusSnapshot none;
            none.unknownSince = start;
            none.brokerProblem = "is not configured";
            return none;
        },
        now, logLine);
    std::string problem;
    if (!server.start(problem)) {
        logLine("Cannot serve: " + problem);
        return 1;
    }
    logLine("Serving " + archive + " on http://" + options.host + ":" + std::to_string(server.port()) + "/");
    int signal = 0;
    sigwait(&signals, &signal);
    server.stop();
    if (watch) watch->stop();
    logLine("Stopped");
    return 0;
}
