#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fakes/RecordingLog.h"
#include "support/RampDataFile.h"

namespace zuva::display::viewer::testing {

// A temporary folder, removed with everything in it.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zuva-viewer-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// A data file of `seconds` records from 13:45:01 at `rate` Hz (writeRampDataFile).
// Returns its path.
inline std::string writeDataFile(const std::filesystem::path& dir, const std::string& fileDate, int rate = 4,
                                 int seconds = 3, const std::string& fileTime = "134501") {
    fakes::RecordingLog log;
    return support::writeRampDataFile(log, dir, fileDate, rate, seconds, fileTime);
}

}  // namespace zuva::display::viewer::testing
