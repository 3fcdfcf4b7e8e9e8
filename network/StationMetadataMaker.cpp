#include "network/StationMetadataMaker.h"

#include "products/IagaHeader.h"
#include "products/IagaStationHeader.h"

namespace zuva::network {

StationMetadata StationMetadataMaker::make(const settings::StationSettings& station, int recordedRate) {
    StationMetadata metadata;
    metadata.name = station.name;
    metadata.institute = station.institute;
    metadata.latitude = station.latitude;
    metadata.longitude = station.longitude;
    metadata.elevation = station.elevation;
    metadata.orientation = station.orientation;
    metadata.digitalSampling = products::IagaHeader{}.digitalSampling;
    metadata.minuteComments = products::IagaStationHeader::comments(products::Interval::Minute, recordedRate);
    nameRecordedRate(metadata, recordedRate);
    return metadata;
}

void StationMetadataMaker::nameRecordedRate(StationMetadata& metadata, int recordedRate) {
    metadata.secondComments = products::IagaStationHeader::comments(products::Interval::Second, recordedRate);
}

}  // namespace zuva::network
