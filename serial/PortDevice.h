#pragma once

#include <string>

namespace zuva::serial {

// What a configured port path names, looked at without opening it (a station that
// records on it must not be disturbed): a serial device, nothing (yet), or something
// that no serial port is.
class PortDevice {
public:
    enum class Kind { Serial, Missing, NotSerial };
    struct State {
        Kind kind = Kind::Missing;
        std::string reason;  // for NotSerial: "a regular file", "a character device of class mem"
    };

    // A character device counts as serial when sysfs files it under the tty class,
    // or, for the pseudo-terminals that sysfs does not list (majors 136..143, the
    // simulator's and virtual ports), by its major number. Where sysfs has no entry
    // and the major is unknown, the device is taken as serial: it cannot be told.
    static State inspect(const std::string& path, const std::string& sysDevChar = "/sys/dev/char");
};

}  // namespace zuva::serial
