// zuva-file iaga and imagcdf: IAGA-2002 or ImagCDF one-second and one-minute day files
// from data files, IAGA-2002 one-second files or ImagCDF one-second files, and the
// check of IAGA-2002 or ImagCDF files.
// Exit status: 0 done (every file checked passes), 1 a file missing, unreadable or
// not writable, 2 usage, 3 input that cannot be converted or a file that breaks a
// rule, 128 + the signal when SIGINT or SIGTERM stopped the conversion.

#include "tools/zuva-file/IagaCommand.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "products/IagaChecker.h"
#include "products/ImagCdfChecker.h"
#include "products/cdf/LeapSecondTable.h"
#include "products/IagaConversion.h"
#include "settings/SettingsFile.h"
#include "settings/StationSettings.h"
#include "tools/zuva-file/CommandMessages.h"
#include "tools/zuva-file/ExitStatus.h"
#include "tools/zuva-file/StderrLog.h"
#include "tools/zuva-file/StopSignal.h"

namespace zuva::tools {

namespace {

using Output = products::IagaConversion::Request::Output;

int usage(Output output) {
    if (output == Output::ImagCdf) {
        std::fprintf(stderr,
                     "usage: zuva-file imagcdf [--config PATH] [--interval second|minute] [--out DIR] [--gzip] FILE...\n"
                     "       zuva-file imagcdf --check FILE...\n");
    } else {
        std::fprintf(stderr,
                     "usage: zuva-file iaga [--config PATH] [--interval second|minute] [--out DIR] FILE...\n"
                     "       zuva-file iaga --check FILE...\n");
    }
    return kUsage;
}

// One line for each rule a file breaks ("warning: " before those that are allowed),
// then "FILE: ok" when it breaks none that is not a warning.
int checkImagCdf(const std::vector<std::string>& files) {
    std::string leapWarning;
    const auto& leaps = products::cdf::LeapSecondTable::system(static_cast<std::int64_t>(std::time(nullptr)), leapWarning);
    if (!leapWarning.empty()) std::fprintf(stderr, "zuva-file: %s\n", leapWarning.c_str());
    int status = kOk;
    for (const std::string& f : files) {
        if (!pathFound(f)) {
            status = kFileError;
            continue;
        }
        bool errors = false;
        for (const auto& v : products::ImagCdfChecker::checkFile(f, leaps)) {
            std::printf("%s: %s%s\n", f.c_str(), v.warning ? "warning: " : "", v.message.c_str());
            errors = errors || !v.warning;
        }
        if (!errors) std::printf("%s: ok\n", f.c_str());
        else if (status == kOk) status = kBadData;
    }
    return status;
}

int check(const std::vector<std::string>& files) {
    int status = kOk;
    for (const std::string& f : files) {
        if (!pathFound(f)) {
            status = kFileError;
            continue;
        }
        const auto violations = products::IagaChecker::checkFile(f);
        if (violations.empty()) {
            std::printf("%s: ok\n", f.c_str());
            continue;
        }
        for (const auto& v : violations) {
            if (v.line == 0) std::printf("%s: %s\n", f.c_str(), v.message.c_str());
            else std::printf("%s: line %zu: %s\n", f.c_str(), v.line, v.message.c_str());
        }
        if (status == kOk) status = kBadData;
    }
    return status;
}

}  // namespace

namespace {

int convertCommand(Output output, int argc, char** argv) {
    const auto usage = [output] { return zuva::tools::usage(output); };
    bool checking = false;
    std::string config;
    std::string interval;
    products::IagaConversion::Request request;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            checking = true;
        } else if (a == "--config" && i + 1 < argc) {
            config = argv[++i];
        } else if (a == "--interval" && i + 1 < argc) {
            interval = argv[++i];
            if (interval != "second" && interval != "minute") return usage();
        } else if (a == "--out" && i + 1 < argc) {
            request.outDir = argv[++i];
        } else if (a == "--gzip" && output == Output::ImagCdf) {
            request.gzip = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            request.inputs.push_back(a);
        }
    }
    if (request.inputs.empty()) return usage();
    if (checking) {
        if (!config.empty() || !interval.empty() || request.gzip) return usage();
        return output == Output::ImagCdf ? checkImagCdf(request.inputs) : check(request.inputs);
    }
    request.output = output;
    request.seconds = interval != "minute";
    request.minutes = interval != "second";
    if (!config.empty()) {
        if (!pathFound(config)) return kFileError;
        std::vector<std::string> problems;
        request.station = settings::StationSettings::read(settings::SettingsFile(config), problems);
        printSettingsProblems(config, problems);
        if (request.station->imagCdfGzip && output == Output::ImagCdf) request.gzip = true;
    }
    request.stopRequested = [] { return StopSignal::requested(); };
    StderrLog log;
    try {
        const auto result = products::IagaConversion(log).run(request);
        for (const std::string& w : result.warnings) std::fprintf(stderr, "zuva-file: %s\n", w.c_str());
        for (const std::string& name : result.written) std::printf("%s\n", name.c_str());
        return kOk;
    } catch (const products::IagaConversionError& e) {
        if (e.kind() == products::IagaConversionError::Kind::Stopped) {
            std::fprintf(stderr, "zuva-file: %s: stopped by %s; %s\n", output == Output::ImagCdf ? "imagcdf" : "iaga",
                         StopSignal::name(), e.what());
            return StopSignal::exitStatus();
        }
        return conversionFailed(e);
    } catch (const std::exception& e) {
        return conversionFailed(e);
    }
}

}  // namespace

int iagaCommand(int argc, char** argv) { return convertCommand(Output::Iaga2002, argc, argv); }

int imagCdfCommand(int argc, char** argv) { return convertCommand(Output::ImagCdf, argc, argv); }

}  // namespace zuva::tools
