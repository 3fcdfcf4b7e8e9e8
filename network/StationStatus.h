#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuva::network {

// The station's health as the retained status message shows it to people watching.
// Disk days left and the clock offset come from parts of the program that may not
// report them; they are null in the message until they do.
struct StationStatus {
    std::int64_t time = 0;                 // UTC seconds when the status was taken
    bool recording = false;
    std::string waitingFor;                // "port" or "disk" while start-up waits for it, else ""
    std::string dataFile;                  // the current data file, empty if none
    std::optional<std::int64_t> lastSecond;  // UTC seconds of the last completed second
    std::uint64_t backlogSeconds = 0;      // seconds waiting to be written to the data file
    std::string port;                      // the serial port's name and state, e.g. "/dev/ttyUSB0 open"
    std::optional<double> diskDaysLeft;
    std::optional<double> clockOffsetSeconds;
    double clockLimitSeconds = 1.0;        // the offset beyond which the clock is out of bounds
    bool clockOffsetExceeded = false;      // the offset is beyond the limit now
    // Counters of the UTC day (by the instrument's clock), kept across restarts.
    std::uint64_t secondsRecorded = 0;
    std::uint64_t secondsMissing = 0;      // seconds of the day without a record, up to the last recorded one
    std::uint64_t samplesFilled = 0;
    std::uint64_t frameErrors = 0;
    std::uint64_t portLosses = 0;
    std::uint64_t mqttBacklog = 0;         // messages waiting for the broker (the publisher fills it in)
    std::string publishing = "connected";  // "connected", or why the broker does not take the messages
    std::optional<std::int64_t> heldFrom;  // the first and last second the data files hold
    std::optional<std::int64_t> heldTo;    // (the publisher fills them in)

    // "recording", "waiting" or "stopped".
    std::string state() const;
    std::string compose() const;
    // The last will and the farewell at shut-down.
    static std::string offline(std::int64_t time);
    // The program's version, as the status gives it.
    static const char* programVersion();
};

}  // namespace zuva::network
