#pragma once

#include <optional>
#include <string>
#include <vector>

#include "products/FieldValue.h"
#include "products/IagaHeader.h"
#include "settings/StationSettings.h"

namespace zuva::products {

// The position texts of the instrument's last position reply ("4807.0380N",
// "01131.0000E", "545.4"), or the GPS elements of a data file header.
struct PositionTexts {
    std::string latitude;
    std::string longitude;
    std::string altitude;
};

// Makes the IAGA-2002 header of a station's files from the section "Station";
// latitude, longitude and elevation that the section leaves empty come from the
// position texts. Digital Sampling is the unit's own 256 Hz (0.00390625 second); the
// comment of the one-second values names the rate recorded, from which they are
// filtered ("filtered from the 64 Hz record").
class IagaStationHeader {
public:
    // recordedRate: samples per second in the data files (1..256); 0 when not known.
    static IagaHeader make(const settings::StationSettings& station, const PositionTexts& position, Interval interval,
                           int recordedRate);
    // The comment records of a station's files of an interval.
    static std::vector<std::string> comments(Interval interval, int recordedRate);

    // Degrees from a position text: "ddmm.mmmmN" / "dddmm.mmmmE" (degrees and minutes
    // with the hemisphere), or a plain decimal number of degrees. South and west are
    // negative. nullopt for anything else.
    static std::optional<double> degrees(const std::string& text);
    // Metres from an altitude text ("545.4", "545.4 M").
    static std::optional<double> metres(const std::string& text);
};

}  // namespace zuva::products
