#pragma once

#include "network/ImpfPayload.h"
#include "settings/StationSettings.h"

namespace zuva::network {

// Makes the description a station publishes with the first message of each day from
// its section "Station", with the same texts as the headers of its IAGA-2002 files:
// the unit's Digital Sampling and the comment records of both intervals. Every path
// that publishes a station's values (the live station, values published from files
// afterwards) takes it from here, so the archive's headers do not depend on the path.
class StationMetadataMaker {
public:
    // recordedRate: samples per second of the data files the one-second values are
    // filtered from (1..256); 0 when not known.
    static StationMetadata make(const settings::StationSettings& station, int recordedRate);
    // Names another recorded rate in the one-second comments.
    static void nameRecordedRate(StationMetadata& metadata, int recordedRate);
};

}  // namespace zuva::network
