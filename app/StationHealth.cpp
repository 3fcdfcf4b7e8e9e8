#include "app/StationHealth.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <unistd.h>

#include "app/ProgramCore.h"
#include "products/DayCountersFile.h"
#include "recording/SecondRecordEncoder.h"
#include "settings/StationSettings.h"

namespace zuva::app {

namespace {

// ClockLimit of the section "Station" (its problems are logged where the section is read).
double clockLimit(const settings::SettingsFile& file) {
    std::vector<std::string> ignored;
    return settings::StationSettings::read(file, ignored).clockLimit;
}

// The day counters' state file in the working directory.
std::string dayCountersPath() {
    char cwd[4096];
    const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
    return here + "/" + products::DayCountersFile::kFileName;
}

}  // namespace

double StationHealth::systemUtcNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

StationHealth::StationHealth(ProgramCore& core, std::function<double()> utcNow)
    : core_(core),
      disk_(core.eventLog(), service::DiskSpaceWatch::statvfsFreeBytes,
            [&core] { return core.dataFile().outputDirectory(); }, recording::SecondRecordEncoder::recordSize(64)),
      clockOffset_(core.eventLog(), std::move(utcNow), clockLimit(core.settingsFile())),
      report_(core.eventLog(), {[&core] { return core.acquisition().counters(); }, [this] { return disk_.daysLeft(); },
                                [&core] { return core.dataFile().outputDirectory(); }, dayCountersPath(),
                                clockOffset_.limit()}),
      backlogStarts_([&core] { return core.dataFile().backlogSeconds(); }, [this] { report_.backlogStarted(); }) {
    clockOffset_.setOnMeasured([this](double offset) { report_.clockOffset(offset, clockOffset_.exceeded()); });
    portLost_ = core_.port().port().OnDeviceLost;
    core_.port().port().OnDeviceLost = [this](serial::TComPort& port, int code) {
        report_.portLost();
        clockOffset_.interrupted();
        if (portLost_) portLost_(port, code);
    };
    core_.seconds().add(report_, "daily report");
    // After the report has taken the second: a backlog that begins with a day's
    // first second counts for that day.
    core_.seconds().add(backlogStarts_, "write backlog count");
    core_.seconds().add(clockOffset_, "clock offset watch");
    core_.seconds().add(disk_, "disk space watch");
    if (StationPublishing* publishing = core_.publishing()) {
        publishing->setStatusExtras([this](network::StationStatus& health) {
            health.diskDaysLeft = disk_.daysLeft();
            health.clockOffsetSeconds = clockOffset_.offset();
            health.clockLimitSeconds = clockOffset_.limit();
            health.clockOffsetExceeded = clockOffset_.exceeded();
            if (const auto& day = report_.counts()) {
                health.secondsRecorded = day->secondsRecorded;
                health.secondsMissing = day->secondsMissing();
                health.samplesFilled = day->samplesFilled;
                health.frameErrors = day->frameErrors;
                health.portLosses = day->portLosses;
            }
        });
    }
}

StationHealth::~StationHealth() {
    if (StationPublishing* publishing = core_.publishing()) publishing->setStatusExtras({});
    core_.seconds().remove(disk_);
    core_.seconds().remove(clockOffset_);
    core_.seconds().remove(backlogStarts_);
    core_.seconds().remove(report_);
    core_.port().port().OnDeviceLost = portLost_;
}

void StationHealth::started() {
    disk_.setRecordBytes(recording::SecondRecordEncoder::recordSize(
        std::size_t{1} << std::clamp(core_.options().samplingRateIndex(), 0, 8)));
    if (!core_.lifecycle().waitingForDirectory()) disk_.check();
}

}  // namespace zuva::app
