#pragma once

#include <string>

#include "recording/DataFileHeaderScan.h"

namespace zuva::display::viewer {

// One data file of the viewer's timeline: its path, its header and where its day
// begins on the timeline (seconds after the origin's midnight).
struct ViewerFile {
    std::string path;
    recording::DataFileHeaderScan header;
    double offsetSeconds = 0.0;
};

// A calendar day (the timeline's origin).
struct ViewerDay {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const ViewerDay&) const = default;
};

}  // namespace zuva::display::viewer
