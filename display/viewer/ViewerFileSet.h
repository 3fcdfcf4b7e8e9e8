#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/viewer/ViewerFile.h"
#include "recording/LogSink.h"

namespace zuva::display::viewer {

// What File / Open... (or Open folder..., or names on the command line) stands for:
// folders expanded into their data files (*.zuv, any letter case, by name), each
// header read, the files put in time order (by the header's date, then by name; a
// file without a date goes last) and placed on one timeline from the earliest day's
// midnight. Logs "Loading file: " and the header's remarks for each file, and why
// a file or folder gives nothing.
class ViewerFileSet {
public:
    struct Opened {
        std::vector<ViewerFile> files;     // in time order
        std::optional<ViewerDay> origin;   // the earliest header date; none without any
        std::string errorText;             // the box's text when nothing could be opened
    };

    explicit ViewerFileSet(recording::LogSink& log) : log_(log) {}

    // sensitivity: used for a header that names none (the Options dialog's value).
    Opened open(const std::vector<std::string>& names, double sensitivity);

    // The caption's end for the files shown: the path of one file, or
    // "<n> files, <first name> ... <last name>".
    static std::string caption(const std::vector<ViewerFile>& files);

private:
    std::vector<std::string> expand(const std::vector<std::string>& names);

    recording::LogSink& log_;
};

}  // namespace zuva::display::viewer
