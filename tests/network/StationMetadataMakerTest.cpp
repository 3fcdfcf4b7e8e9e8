// The station's description as every publishing path sends it: the settings' texts,
// the unit's Digital Sampling and the comment records of the files, the one-second
// comment naming the rate recorded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "network/StationMetadataMaker.h"

namespace zuva::network {
namespace {

const std::string kNotRecorded = "F is not recorded (88888.00); 99999.00 marks a missing value.";

struct RateCase {
    int recordedRate;
    std::string filteredFrom;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c) { return os << "rate " << c.recordedRate; }

class StationMetadataMakerTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(StationMetadataMakerTest, TakesTheSettingsAndTheTextsOfTheFilesHeaders) {
    settings::StationSettings station;
    station.iagaCode = "ABC";
    station.name = "Alpha";
    station.institute = "Geo Institute";
    station.latitude = 48.117;
    station.longitude = 11.5;
    station.elevation = 545.4;
    station.orientation = "HDZF";
    const StationMetadata m = StationMetadataMaker::make(station, GetParam().recordedRate);
    EXPECT_EQ(m.name, "Alpha");
    EXPECT_EQ(m.institute, "Geo Institute");
    EXPECT_EQ(m.latitude, 48.117);
    EXPECT_EQ(m.longitude, 11.5);
    EXPECT_EQ(m.elevation, 545.4);
    EXPECT_EQ(m.orientation, "HDZF");
    EXPECT_EQ(m.digitalSampling, "0.00390625 second");
    EXPECT_EQ(m.secondComments,
              (std::vector<std::string>{"One-second values centred on the UTC second, low-pass filtered from " +
                                            GetParam().filteredFrom + " (pass band DC to 0.2 Hz, 24 s wide).",
                                        kNotRecorded}));
    EXPECT_EQ(m.minuteComments,
              (std::vector<std::string>{"One-minute values centred on the minute from the one-second values with "
                                        "INTERMAGNET's 91-point Gaussian filter.",
                                        kNotRecorded}));
}

INSTANTIATE_TEST_SUITE_P(Rates, StationMetadataMakerTest,
                         ::testing::Values(RateCase{0, "the recorded samples"}, RateCase{4, "the 4 Hz record"},
                                           RateCase{256, "the 256 Hz record"}),
                         [](const auto& rateCase) { return "Rate" + std::to_string(rateCase.param.recordedRate); });

TEST(StationMetadataMaker, NamingAnotherRateChangesOnlyTheOneSecondComment) {
    settings::StationSettings station;
    station.name = "Alpha";
    StationMetadata m = StationMetadataMaker::make(station, 0);
    const StationMetadata before = m;
    StationMetadataMaker::nameRecordedRate(m, 64);
    EXPECT_EQ(m.secondComments.front(),
              "One-second values centred on the UTC second, low-pass filtered from the 64 Hz record "
              "(pass band DC to 0.2 Hz, 24 s wide).");
    EXPECT_EQ(m.minuteComments, before.minuteComments);
    EXPECT_EQ(m.digitalSampling, before.digitalSampling);
    EXPECT_EQ(m.name, "Alpha");
    // A settings section that says nothing: no texts made up, the unit's sampling still said.
    EXPECT_EQ(m.institute, "");
    EXPECT_FALSE(m.latitude.has_value());
    EXPECT_EQ(m.orientation, "XYZ");
}

}  // namespace
}  // namespace zuva::network
