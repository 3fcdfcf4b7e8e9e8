#include "display/viewer/ViewerExport.h"

#include <cstring>
#include <exception>
#include <filesystem>

#include "recording/DataFileHeaderReader.h"
#include "recording/DataTextExporter.h"
#include "recording/IoError.h"
#include "recording/PassingFile.h"
#include "recording/TimeEncodeError.h"

namespace zuva::display::viewer {

namespace {

// 1234567 as "1,234,567".
std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), 1, ',');
    return digits;
}

// Thrown through the exporter when the export is to end early.
struct Stopped {
    int percent = 0;
};

}  // namespace

std::string ViewerExport::notice(std::uint64_t lines, const std::string& outputName) {
    const std::string shown = outputName.size() <= kNoticePathLength
                                  ? outputName
                                  : ".../" + std::filesystem::path(outputName).filename().string();
    return "Written " + groupedCount(lines) + " lines to " + shown;
}

std::string ViewerExport::failureText(int code, const std::string& outputName) {
    return "I/O error " + std::to_string(code) + ": " + std::strerror(code) + "\nThe text file " + outputName +
           " was not written completely.";
}

ViewerExport::Outcome ViewerExport::run(const std::string& path, double sensitivity,
                                        const std::function<void(int)>& progress, const std::function<bool()>& stop) {
    Outcome outcome;
    const std::string outputName = path + ".txt";
    try {
        recording::DataFileHeaderReader reader(log_);
        const auto header = reader.ReadDataFileHeader(path, sensitivity);
        recording::DataTextExporter exporter(log_, formats_);
        // The text grows under a passing name and takes its own when it is whole: an
        // export stopped or failed half-way leaves no half file that looks whole.
        recording::PassingFile passing(outputName + ".part");
        exporter.writeTo(passing.path());
        const auto step = [&progress, &stop](int percent) {
            if (progress) progress(percent);
            if (stop && stop()) throw Stopped{percent};
        };
        recording::ExportResult result;
        try {
            result = exporter.ExportDataToText(path, header, step);
        } catch (const recording::TimeEncodeError&) {
            // The lines before a record that is no time of day are the file's readable
            // part: they stay under the final name, and the box names the fault.
            passing.keepAs(outputName);
            throw;
        }
        if (result.status == recording::ExportResult::Status::FileNotFound) {
            outcome.boxText = result.message;
        } else if (result.status == recording::ExportResult::Status::Completed) {
            passing.keepAs(outputName);
            outcome.notice = notice(result.linesWritten, outputName);
            outcome.noticeToolTip = "Written " + groupedCount(result.linesWritten) + " lines to " + outputName;
        }
    } catch (const Stopped& stopped) {
        log_.addlogfile("Export stopped at " + std::to_string(stopped.percent) +
                        " % as the program closes: " + outputName + " not written");
    } catch (const recording::IoError& e) {
        outcome.boxText = failureText(e.code(), outputName);
        log_.addlogfile("Export stopped: I/O error " + std::to_string(e.code()) + ": " + std::strerror(e.code()) +
                        ": " + outputName,
                        recording::Severity::Error);
    } catch (const std::exception& e) {
        outcome.boxText = e.what();
    }
    return outcome;
}

}  // namespace zuva::display::viewer
