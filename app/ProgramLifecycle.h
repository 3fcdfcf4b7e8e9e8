#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "acquisition/Acquisition.h"
#include "acquisition/AcquisitionRun.h"
#include "app/PortSteps.h"
#include "recording/LogSink.h"
#include "settings/OptionsModel.h"
#include "settings/OutputDirectoryModel.h"
#include "settings/SettingsFile.h"

namespace zuva::app {

// The program's start-up and shut-down sequences, shared by the main window and the
// headless recorder: what the main window's, the output-directory dialog's and the
// Options dialog's creation do, and what closing the main window does.
//
// Unlike a plain chain of creation handlers, one failing step never costs the
// instrument its stop command, the port its closing or the log its last line:
// every failure is reported through reportError and the sequence goes on.
class ProgramLifecycle {
public:
    static constexpr std::chrono::milliseconds kShutdownPause{200};

    struct Services {
        settings::SettingsFile& settings;
        recording::LogSink& log;
        acquisition::Acquisition& acquisition;
        acquisition::AcquisitionRun& run;
        acquisition::NoResponseTimer& timer;
        settings::OptionsModel& options;
        settings::OutputDirectoryModel& outputDirectory;
        PortSteps& port;
        char decimalSeparator = '.';
        // Waits; tests record the pauses instead.
        std::function<void(std::chrono::milliseconds)> sleep{};
        // Raises the process's scheduling priority where the system allows it.
        std::function<void()> raisePriority{};
        // Shows an error to the user (message box, or standard error when headless).
        std::function<void(const std::string&)> reportError{};
        // The output directory in force changed (handed to the data file writer).
        std::function<void(const std::string&)> outputDirectoryChosen{};
        // The process's current directory for the output-directory default; empty:
        // asked of the system.
        std::string currentDirectory{};
        // Unattended (headless): a stored output directory that is missing at start-up
        // is waited for (retryStation) instead of being replaced by the current one;
        // the automatic Start or GPS request runs once it is there. (A missing stored
        // port is waited for by both programs.)
        bool waitForStation = false;
        // Runs after the Options dialog's creation, before the automatic Start.
        std::function<void()> afterOptionsCreated{};
        // Whether a directory exists now; empty: asked of the file system.
        std::function<bool(const std::string&)> directoryExists{};
        // The data products' last files (the day so far), once the instrument is
        // stopped and before "Exit program"; bounded in time. May be empty.
        std::function<void()> finishProducts{};
    };

    explicit ProgramLifecycle(Services services);

    // Everything from "Program is starting up." to the automatic Start or GPS request.
    void startUp();
    // Closing the main window: the end of a wait for a vanished port, the presence
    // check, the six settings, the Stop and the port's closing when a port is in
    // use, the data products' last files, "Exit program". Never throws.
    void shutDown();

    // What the awaited port's appearance finishes: the start-up (automatic Start or
    // GPS request), a Start pressed without the port, or, after a Stop without it,
    // the start-up's GPS request.
    enum class AfterPort { StartUp, Start, GpsRequest };

    // Start-up waits for its stored port (window and headless alike) and, unattended,
    // for its output directory.
    bool waitingForStation() const { return waitingForPort_ || waitingForDirectory_; }
    bool waitingForPort() const { return waitingForPort_; }
    bool waitingForDirectory() const { return waitingForDirectory_; }
    // One try, about once a second while waitingForStation(): a directory that has
    // appeared is taken ("Output directory found: "), a port that is listed again is
    // detected ("ComPort detected: "), opened and given its gain as at start-up (a
    // port that is listed but cannot be opened yet, being in use, is tried again);
    // once both are there what the wait was for runs (AfterPort). Never throws.
    void retryStation();
    // Start or Stop found no port: the port the settings or the user named is looked
    // for every second ("Waiting for ComPort: ..."), and `then` runs once it is open.
    // False when no port was ever named (the user chooses one under ComPort).
    bool awaitPort(AfterPort then);
    // The GPS button: the port opened first (a port that cannot be opened leaves the
    // controls as they were), then the position request. Without a port, the port
    // is awaited and the request follows once it is there.
    void GpsButtonClick();
    // The user chose a port under ComPort: a port that was being waited for is no
    // longer looked for, so the wait never takes another port behind the user's back.
    void portChosen();
    // The port being waited for ("COM99" when none).
    const std::string& awaitedPort() const { return awaitedPort_; }

    // The gain list's change (ComboBox3Change) as the window's gain box runs it: the
    // selection is kept for shut-down; the control word applies it (sends the byte)
    // when a port is in use.
    void GainBoxChange(int index);
    // The gain list's selection, 0..3.
    int gainIndex() const { return gainIndex_; }

private:
    void report(const std::string& message);
    void readGain();
    void stopInstrument();
    void finishStartUp();
    void finishWait();
    void startWaiting(const std::string& port, AfterPort then);
    bool directoryExists(const std::string& path) const;

    Services s_;
    int gainIndex_ = 0;
    bool waitingForPort_ = false;
    bool waitingForDirectory_ = false;
    std::string awaitedPort_ = acquisition::kNoPort;
    AfterPort afterPort_ = AfterPort::StartUp;
    bool shuttingDown_ = false;
    bool listFailing_ = false;
    bool openFailing_ = false;
};

}  // namespace zuva::app
