#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "recording/DataFileWriter.h"
#include "recording/LogSink.h"

namespace zuva::support {

// A data file of `seconds` records from 13:45:01 at `rate` Hz, sensitivity 0.5, gain 1,
// written by the program's own data file writer (its lines go to `log`) into `dir`:
// record k, value j holds Bx = 6400 (k + 1) + 64 j (a sum of 256 / rate counts),
// By = -Bx, Bz = 2 Bx. Returns its path.
inline std::string writeRampDataFile(recording::LogSink& log, const std::filesystem::path& dir,
                                     const std::string& fileDate, int rate, int seconds, const std::string& fileTime,
                                     const std::string& remark = "") {
    recording::DataFileWriter writer(log);
    writer.setOutputDirectory(dir.string());
    writer.setRemarksText(remark);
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

}  // namespace zuva::support
