// The retained status message: every state with the port's name, the version, the
// clock's limit and the counters of the day.
#include "network/StationStatus.h"

#include <gtest/gtest.h>

namespace zuva::network {
namespace {

// 2026-03-14T10:20:30 UTC
constexpr std::int64_t kT0 = 1773483630;

TEST(StationStatus, WaitingRecordingAndStoppedAreExact) {
    StationStatus s;
    s.time = kT0;
    s.waitingFor = "port";
    s.port = "/dev/serial/by-id/usb-FTDI-if00-port0 closed";
    s.dataFile = "TEST.ZUV";
    s.publishing = "connected";
    EXPECT_EQ(s.compose(),
              std::string("{\"state\":\"waiting\",\"waitingFor\":\"port\",\"time\":\"2026-03-14T10:20:30\",\"version\":\"") +
                  StationStatus::programVersion() +
                  "\",\"dataFile\":\"TEST.ZUV\",\"lastSecond\":null,\"backlogSeconds\":0,"
                  "\"port\":\"/dev/serial/by-id/usb-FTDI-if00-port0 closed\",\"diskDaysLeft\":null,"
                  "\"clockOffsetSeconds\":null,\"clockLimitSeconds\":1.000,\"clockOffsetExceeded\":false,"
                  "\"publishing\":\"connected\",\"mqttBacklog\":0,\"held\":null,\"counters\":{\"secondsRecorded\":0,"
                  "\"secondsMissing\":0,\"samplesFilled\":0,\"frameErrors\":0,\"portLosses\":0}}");
    EXPECT_STREQ(StationStatus::programVersion(), "3.8");

    s.recording = true;  // recording wins over a wait
    s.clockOffsetSeconds = -58864.135;
    s.clockOffsetExceeded = true;
    s.secondsRecorded = 37186;
    s.secondsMissing = 26;
    s.portLosses = 1;
    const std::string recording = s.compose();
    EXPECT_EQ(recording.rfind("{\"state\":\"recording\",\"time\":", 0), 0u) << recording;
    EXPECT_NE(recording.find("\"clockOffsetSeconds\":-58864.135,\"clockLimitSeconds\":1.000,\"clockOffsetExceeded\":true"),
              std::string::npos)
        << recording;
    EXPECT_NE(recording.find("\"counters\":{\"secondsRecorded\":37186,\"secondsMissing\":26,\"samplesFilled\":0,"
                             "\"frameErrors\":0,\"portLosses\":1}}"),
              std::string::npos)
        << recording;

    s.recording = false;
    s.waitingFor.clear();
    EXPECT_EQ(s.compose().rfind("{\"state\":\"stopped\",\"time\":", 0), 0u);
}

}  // namespace
}  // namespace zuva::network
