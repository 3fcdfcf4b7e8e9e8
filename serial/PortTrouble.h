#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace zuva::serial {

// What a failed port operation means to the person at the station: the system's
// error number of a port error (EComPort) put into words, with what to do about it.
// Only the system is asked (for the process that holds a busy port); nothing is
// opened or changed.
class PortTrouble {
public:
    // The words that follow the component's message for errorCode (EComPort's
    // table) and systemCode (errno) on the port named `port`, e.g. for an open that
    // another program's lock refused: "ComPort /dev/ttyUSB0 is in use by another
    // program (process 4711); close that program or choose another port under
    // ComPort". Empty when there is nothing to add (no system code).
    static std::string explain(int errorCode, int systemCode, const std::string& port);

    // The process (other than this one) that holds the device: its lock (flock) as
    // /proc/locks lists it, else an open descriptor on it under /proc/<pid>/fd.
    // None when the system does not tell.
    static std::optional<pid_t> holder(const std::string& port);
};

}  // namespace zuva::serial
