#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "recording/LocaleFormats.h"
#include "recording/LogSink.h"

namespace zuva::display::viewer {

// File / Save data to text file, without the window: the header read, the text
// written (recording/DataTextExporter) and what the window then shows and logs.
class ViewerExport {
public:
    // Longer output paths are shortened to ".../<file name>" in the status bar.
    static constexpr std::size_t kNoticePathLength = 60;

    struct Outcome {
        // The status bar's notice and its tooltip (the whole path); empty unless written.
        std::string notice;
        std::string noticeToolTip;
        // The message box's text; empty when there is nothing to report.
        std::string boxText;
    };

    ViewerExport(recording::LogSink& log, const recording::LocaleFormats& formats) : log_(log), formats_(formats) {}

    // Exports `path` to `path` + ".txt", written as `path` + ".txt.part" and renamed
    // when whole; progress gets 0..100 while the lines are written. sensitivity: used
    // for a header that names none. stop, asked after each step of progress, ends the
    // export early (the program is closing): the passing file is removed, a text file
    // of an earlier export stays as it was, and the log says so. A record that is no
    // time of day ends the export with the lines before it under the final name.
    // Never throws.
    Outcome run(const std::string& path, double sensitivity, const std::function<void(int)>& progress,
                const std::function<bool()>& stop = {});

    // "Written 1,234,567 lines to .../20260314000000.zuv.txt".
    static std::string notice(std::uint64_t lines, const std::string& outputName);
    // "I/O error 21: Is a directory\nThe text file <name> was not written completely."
    static std::string failureText(int code, const std::string& outputName);

private:
    recording::LogSink& log_;
    recording::LocaleFormats formats_;
};

}  // namespace zuva::display::viewer
