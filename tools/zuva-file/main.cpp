// zuva-file: looks into a recorded data file.
//   zuva-file info FILE     header values, record count, first and last record time, gaps
//   zuva-file export FILE   writes FILE.txt as the program's text export does
//   zuva-file report FILE...  the daily report of each day the files hold, beside them
//   zuva-file iaga ...      IAGA-2002 day files, and their check (IagaCommand.cpp)
//   zuva-file imagcdf ...   ImagCDF day files, and their check (IagaCommand.cpp)
//   zuva-file publish ...   the values of data files sent to the broker (PublishCommand.cpp)
// Exit status: 0 done, 1 file missing or unreadable, 2 usage, 3 data that cannot be
// read (no usable sampling rate, a header without its end, a record with an invalid
// time), 130 or 143 stopped by SIGINT or SIGTERM (export, report, iaga).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

#include "recording/DataFileHeaderReader.h"
#include "recording/DataFileSummary.h"
#include "recording/DataRecordReader.h"
#include "recording/DataTextExporter.h"
#include "recording/IoError.h"
#include "recording/LocaleFormats.h"
#include "recording/LogSink.h"
#include "recording/PassingFile.h"
#include "recording/PosixFile.h"
#include "zuva/ZuvaVersion.h"
#include "recording/TimeEncodeError.h"
#include "tools/zuva-file/CommandMessages.h"
#include "tools/zuva-file/ExitStatus.h"
#include "tools/zuva-file/ReportCommand.h"
#include "tools/zuva-file/IagaCommand.h"
#include "tools/zuva-file/PublishCommand.h"
#include "tools/zuva-file/StderrLog.h"
#include "tools/zuva-file/StopSignal.h"

namespace {

using namespace zuva::recording;

using zuva::tools::kBadData;
using zuva::tools::kFileError;
using zuva::tools::kOk;
using zuva::tools::kUsage;
using zuva::tools::StderrLog;

std::string timeText(int secondOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

void usage(std::FILE* to = stderr) {
    std::fprintf(to,
                 "usage: zuva-file info FILE\n"
                 "       zuva-file export FILE\n"
                 "       zuva-file report FILE...\n"
                 "       zuva-file iaga [--config PATH] [--interval second|minute] [--out DIR] FILE...\n"
                 "       zuva-file iaga --check FILE...\n"
                 "       zuva-file publish --config PATH FILE...\n"
                 "       zuva-file imagcdf [--config PATH] [--interval second|minute] [--out DIR] [--gzip] FILE...\n"
                 "       zuva-file imagcdf --check FILE...\n"
                 "       zuva-file --help | --version\n");
}

void printSummary(const DataFileSummary& s, std::uint64_t tailBytes) {
    std::printf("Records: %llu\n", static_cast<unsigned long long>(s.records()));
    std::printf("First record: %s\n", s.firstSecond() ? timeText(*s.firstSecond()).c_str() : "none");
    std::printf("Last record: %s\n", s.lastSecond() ? timeText(*s.lastSecond()).c_str() : "none");
    std::printf("Incomplete tail: %llu bytes\n", static_cast<unsigned long long>(tailBytes));
    std::printf("Repeated seconds: %llu\n", static_cast<unsigned long long>(s.repeatedSeconds()));
    std::printf("Gaps: %llu (%llu seconds missing)\n", static_cast<unsigned long long>(s.gapCount()),
                static_cast<unsigned long long>(s.missingSeconds()));
    for (const RecordGap& g : s.gaps()) {
        std::printf("  %s -> %s: %d seconds missing\n", timeText(g.before).c_str(), timeText(g.after).c_str(),
                    g.missingSeconds);
    }
    if (s.gapCount() > s.gaps().size()) {
        std::printf("  ... %llu more\n", static_cast<unsigned long long>(s.gapCount() - s.gaps().size()));
    }
}

int info(const std::string& name, const DataFileHeaderScan& scan, LogSink& log) {
    std::printf("File: %s\n", name.c_str());
    std::printf("Header length: %d\n", scan.HeaderLength);
    std::printf("Header end found: %s\n", scan.endFound ? "yes" : "no");
    std::printf("Sampling rate: %d\n", scan.FileSamplingRate);
    std::printf("Averaging: %u\n", static_cast<unsigned>(scan.averaging));
    std::printf("Sensitivity: %.15g\n", scan.sensitivity);
    std::printf("File info: %s\n", scan.FileInfoText.c_str());
    if (!scan.endFound) {
        // Without its end the header's length is unknown: no record can be found.
        std::fprintf(stderr, "zuva-file: %s: %s; records cannot be read\n", name.c_str(), scan.fault.c_str());
        return kBadData;
    }
    if (scan.FileSamplingRate == 0) {
        std::fprintf(stderr, "zuva-file: %s: no usable sampling rate, records cannot be read\n", name.c_str());
        return kBadData;
    }
    DataFileSummary summary;
    DataRecordReader reader(log);
    try {
        const RecordReadResult read = reader.read(name, scan, summary);
        printSummary(summary, read.tailBytes);
    } catch (const TimeEncodeError& e) {
        printSummary(summary, 0);
        std::fprintf(stderr, "zuva-file: %s: %s (record at byte %llu); stopped there\n", name.c_str(), e.what(),
                     static_cast<unsigned long long>(e.offset()));
        return kBadData;
    }
    return kOk;
}

int stopped(const std::string& name, const char* what) {
    std::fprintf(stderr, "zuva-file: %s: stopped by %s; %s\n", name.c_str(), zuva::tools::StopSignal::name(), what);
    return zuva::tools::StopSignal::exitStatus();
}

int exportText(const std::string& name, const DataFileHeaderScan& scan, LogSink& log) {
    if (!scan.endFound) {
        std::fprintf(stderr, "zuva-file: %s: %s; nothing exported\n", name.c_str(), scan.fault.c_str());
        return kBadData;
    }
    DataTextExporter exporter(log, systemLocaleFormats());
    // The text grows under a passing name and takes its own when it is whole, so
    // that an export stopped half-way leaves no half file under the final name.
    PassingFile passing(name + ".txt.part");
    exporter.writeTo(passing.path());
    exporter.stopWhen([] { return zuva::tools::StopSignal::requested(); });
    ExportResult result;
    try {
        result = exporter.ExportDataToText(name, scan);
    } catch (const TimeEncodeError&) {
        // As the program's export does: the lines before a bad record stay.
        passing.keepAs(name + ".txt");
        throw;
    }
    if (zuva::tools::StopSignal::requested()) return stopped(name, "nothing exported");
    switch (result.status) {
        case ExportResult::Status::Completed:
            passing.keepAs(result.outputName);
            std::printf("%s: %llu lines\n", result.outputName.c_str(),
                        static_cast<unsigned long long>(result.linesWritten));
            return kOk;
        case ExportResult::Status::Stopped:
            return stopped(name, "nothing exported");
        case ExportResult::Status::FileNotFound:
            std::fprintf(stderr, "zuva-file: %s: not found\n", name.c_str());
            return kFileError;
        case ExportResult::Status::NoSamplingRate:
            std::fprintf(stderr, "zuva-file: %s: no usable sampling rate, nothing exported\n", name.c_str());
            return kBadData;
    }
    return kBadData;
}

}  // namespace

int main(int argc, char** argv) {
    zuva::tools::StopSignal::install();
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        usage(stdout);
        return kOk;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("zuva-file %s\n", zuva::kVersion);
        return kOk;
    }
    if (argc >= 3 && std::string(argv[1]) == "report") return zuva::tools::runReport({argv + 2, argv + argc}, static_cast<std::int64_t>(std::time(nullptr)));
    if (argc >= 2 && std::string(argv[1]) == "iaga") return zuva::tools::iagaCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::string(argv[1]) == "imagcdf") return zuva::tools::imagCdfCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::string(argv[1]) == "publish") return zuva::tools::publishCommand(argc - 1, argv + 1);
    if (argc != 3) {
        usage();
        return kUsage;
    }
    const std::string command = argv[1];
    const std::string name = argv[2];
    if (command != "info" && command != "export") {
        usage();
        return kUsage;
    }
    StderrLog log;
    try {
        if (!zuva::tools::pathFound(name)) return kFileError;
        DataFileHeaderReader headerReader(log);
        const DataFileHeaderScan scan = headerReader.ReadDataFileHeader(name);
        return command == "info" ? info(name, scan, log) : exportText(name, scan, log);
    } catch (const IoError& e) {
        std::fprintf(stderr, "zuva-file: %s: %s\n", name.c_str(), e.what());
        return kFileError;
    } catch (const TimeEncodeError& e) {
        std::fprintf(stderr, "zuva-file: %s: %s (record at byte %llu)\n", name.c_str(), e.what(),
                     static_cast<unsigned long long>(e.offset()));
        return kBadData;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuva-file: %s: %s\n", name.c_str(), e.what());
        return kBadData;
    }
}
