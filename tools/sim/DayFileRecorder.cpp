/*
 * Records data files for a simulated variometer with no hardware and no window. The real
 * Acquisition and DataFileWriter run against an in-memory serial line fed by an Instrument, a PC
 * clock that follows the unit's clock, and quiet timer, port, chart, panel and visualization
 * classes. record() steps simulated time one second at a time. Each second it puts the unit's 256
 * slices onto the line and lets the acquisition read what waits. It collects the names of the
 * files the writer begins, along with the writer's log.
 */
#include "tools/sim/DayFileRecorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "acquisition/Acquisition.h"
#include "acquisition/ChartFeed.h"
#include "acquisition/ControlStates.h"
#include "acquisition/NoResponseTimer.h"
#include "acquisition/PortIo.h"
#include "acquisition/PortPresence.h"
#include "acquisition/StatusPanels.h"
#include "acquisition/VisualizationSwitch.h"
#include "recording/Clock.h"
#include "recording/DataFileWriter.h"
#include "recording/LogSink.h"
#include "tools/sim/Instrument.h"
#include "tools/sim/InstrumentClock.h"

namespace zuva::sim {

namespace {

// The serial line as an in-memory queue: control bytes go straight to the unit, the
// unit's frames wait until the receiver reads them.
class UnitLine final : public acquisition::PortIo {
public:
    explicit UnitLine(Instrument& unit) : unit_(unit) {}

    // Hands out queued bytes from readAt_ onward, at most into's size. The queue is emptied only
    // once it is fully read, so a partial read keeps the rest for the next call.
    std::size_t ReadBytes(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), waiting_.size() - readAt_);
        std::memcpy(into.data(), waiting_.data() + readAt_, n);
        readAt_ += n;
        if (readAt_ == waiting_.size()) {
            waiting_.clear();
            readAt_ = 0;
        }
        return n;
    }
    // A control byte reaches the unit at the current slice, and any frame the unit answers with is
    // queued at once.
    void WriteByte(std::uint8_t byte) override {
        unit_.onControlByte(byte, slice_, frames_);
        takeFrames();
    }

    // The unit's slice `slice` goes onto the line.
    void slice(std::int64_t slice) {
        // The slice is remembered so that control bytes written later are answered at this time.
        slice_ = slice;
        unit_.onSlice(slice, frames_);
        takeFrames();
    }
    std::size_t waiting() const { return waiting_.size() - readAt_; }

private:
    void takeFrames() {
        for (const FrameBytes& f : frames_) waiting_.insert(waiting_.end(), f.begin(), f.end());
        frames_.clear();
    }

    Instrument& unit_;
    std::int64_t slice_ = 0;
    std::vector<FrameBytes> frames_;
    std::vector<std::uint8_t> waiting_;
    std::size_t readAt_ = 0;
};

// The PC clock, set to the unit's clock.
class FollowingClock final : public recording::Clock {
public:
    explicit FollowingClock(const InstrumentClock& unit) : unit_(unit) {}
    void at(std::int64_t second) { second_ = second; }
    // Gives the unit's date and time at the second set by at(), so PC time and frame time agree.
    recording::LocalDateTime now() const override {
        const acquisition::FrameDateTime t = unit_.at(second_);
        return {t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
    }

private:
    const InstrumentClock& unit_;
    std::int64_t second_ = 0;
};

class CollectedLog final : public recording::LogSink {
public:
    // Keeps every message, so record() can report them on failure or return them.
    void addlogfile(const std::string& message, recording::Severity) override { lines.push_back(message); }
    std::vector<std::string> lines;
};

// What the window would show and time: nothing is shown, the unit always answers.
class QuietTimer final : public acquisition::NoResponseTimer {
public:
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

private:
    bool active_ = false;
};

class LinePresence final : public acquisition::PortPresence {
public:
    void CheckComPort() override {}
    std::string SelectedPort() const override { return "zuva-sim"; }
};

class NoChart final : public acquisition::ChartFeed {
public:
    void addPoints(std::span<const acquisition::ChartPoint>) override {}
    void ResetAxisAndSeries() override {}
};

class NoPanels final : public acquisition::StatusPanels {
public:
    void setPanelText(int, const std::string&) override {}
};

class VisualizationOff final : public acquisition::VisualizationSwitch {
public:
    bool isOn() const override { return false; }
    void overloadSwitchOff() override {}
};

}  // namespace

// Bad input throws before anything is written: the rate index must be 0..8, the number of seconds
// positive, and the directory must exist.
DayFileResult DayFileRecorder::record(const DayFileRequest& request, const SimOptions& unitOptions) {
    if (request.rateIndex < 0 || request.rateIndex > 8) {
        throw std::invalid_argument("the rate index must be 0..8, not " + std::to_string(request.rateIndex));
    }
    if (request.seconds <= 0) throw std::invalid_argument("nothing to record: no seconds asked for");
    struct stat info {};
    if (::stat(request.directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error("no such directory: " + request.directory);
    }

    // The unit's clock starts from the time InstrumentClock gives kWarmUpSeconds before
    // request.from. The loop below runs those warm-up seconds plus the requested ones.
    const InstrumentClock unitClock(InstrumentClock(request.from).at(-kWarmUpSeconds));
    Instrument unit(unitOptions, unitClock.at(0));
    UnitLine line(unit);
    FollowingClock pcClock(unitClock);
    CollectedLog log;
    QuietTimer timer;
    LinePresence presence;
    acquisition::ControlStates controls;
    NoChart chart;
    NoPanels panels;
    VisualizationOff visualization;
    DayFileResult result;
    recording::DataFileWriter writer(log);
    writer.setOutputDirectory(request.directory);
    // Every record is closed after writing; days written in seconds need no sync of each.
    writer.setSyncEachRecord(false);
    // Each caption change marks the file the writer uses. A name is added only when it differs
    // from the last one, so result.files lists each file once, in the order the files were begun.
    writer.setCaptionListener([&result, &writer](const std::string&) {
        const std::string name = writer.DataFileName();
        if (result.files.empty() || result.files.back() != name) result.files.push_back(name);
    });

    acquisition::Acquisition acquisition({line, timer, presence, controls, log, pcClock, writer, chart, panels,
                                          visualization});
    // The averaging is 256 halved rateIndex times: index 0 gives 256, index 3 gives 32 and index 8
    // gives 1.
    acquisition.decoder().setAveraging(static_cast<std::uint16_t>(256 >> request.rateIndex));
    acquisition.decoder().setSensitivity(request.sensitivity);
    acquisition.PrepareRun();
    acquisition.StartTransmission();

    const std::int64_t seconds = kWarmUpSeconds + request.seconds;
    // For each simulated second, the PC clock is set, the unit's 256 slices for that second go
    // onto the line, and the acquisition is told how many bytes wait, as a serial receive event
    // would.
    for (std::int64_t s = 0; s < seconds; ++s) {
        pcClock.at(s);
        for (std::int64_t i = 0; i < 256; ++i) line.slice(s * 256 + i);
        acquisition.ComPort1RxChar(static_cast<int>(line.waiting()));
    }
    acquisition.EndRun();
    acquisition.StopTransmission();

    // A failing writer, or seconds still held back, counts as failure. The collected log goes into
    // the message so the cause can be seen.
    if (writer.writeFailing() || writer.backlogSeconds() > 0) {
        std::string lines;
        for (const std::string& l : log.lines) lines += "\n  " + l;
        throw std::runtime_error("the data files could not be written:" + lines);
    }
    // No file begun means no caption change happened, as when the unit stays silent.
    if (result.files.empty()) {
        throw std::runtime_error("no data file was begun: the unit sent no data (--silent?)");
    }
    result.log = std::move(log.lines);
    return result;
}

}  // namespace zuva::sim
