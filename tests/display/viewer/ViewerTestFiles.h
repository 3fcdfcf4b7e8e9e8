#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fakes/RecordingLog.h"
#include "recording/DataFileWriter.h"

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

// A data file of `seconds` records from 13:45:01 at `rate` Hz, sensitivity 0.5, gain 1:
// record k, value j holds Bx = 6400 (k + 1) + 64 j (a sum of 256 / rate counts),
// By = -Bx, Bz = 2 Bx. Returns its path.
inline std::string writeDataFile(const std::filesystem::path& dir, const std::string& fileDate, int rate = 4,
                                 int seconds = 3, const std::string& fileTime = "134501") {
    fakes::RecordingLog log;
    recording::DataFileWriter writer(log);
    writer.setOutputDirectory(dir.string());
    recording::DataFileHeaderInfo info;
    info.fileDate = fileDate;
    info.fileTime = fileTime;
    info.dateText = fileDate.substr(0, 4) + " " + fileDate.substr(4, 2) + " " + fileDate.substr(6, 2);
    info.averaging = static_cast<std::uint16_t>(256 / rate);
    info.samplingRateText = std::to_string(rate);
    info.sensitivity = 0.5;
    info.gainText = "1";
    writer.OpenNewDataFile(info);
    for (int k = 0; k < seconds; ++k) {
        recording::SecondRecord r;
        r.statusByte = 0x08;
        r.hour = static_cast<std::uint8_t>(13 + (45 * 60 + k + 1) / 3600);
        r.minute = static_cast<std::uint8_t>((45 + (k + 1) / 60) % 60);
        r.second = static_cast<std::uint8_t>((k + 1) % 60);
        r.tripleCount = static_cast<std::uint16_t>(rate);
        for (int j = 0; j < rate; ++j) {
            r.bx[j] = 6400 * (k + 1) + 64 * j;
            r.by[j] = -r.bx[j];
            r.bz[j] = 2 * r.bx[j];
        }
        writer.AppendSecondRecord(r);
    }
    return writer.DataFileName();
}

}  // namespace zuva::display::viewer::testing
