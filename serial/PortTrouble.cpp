#include "serial/PortTrouble.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "serial/EComPort.h"

namespace zuva::serial {

namespace {

std::string systemWords(int systemCode) { return std::strerror(systemCode); }

std::string inUse(const std::string& port) {
    std::string text = "ComPort " + port + " is in use by another program";
    if (const auto pid = PortTrouble::holder(port)) text += " (process " + std::to_string(*pid) + ")";
    return text + "; close that program or choose another port under ComPort";
}

std::string openTrouble(int systemCode, const std::string& port) {
    switch (systemCode) {
        case EAGAIN:  // the lock of another program (EWOULDBLOCK)
        case EBUSY:   // another program made the terminal exclusive
            return inUse(port);
        case ENOENT:
            return "ComPort " + port + " is not there; plug the adapter in or choose another port under ComPort";
        case EACCES:
        case EPERM:
            return "no permission to open ComPort " + port +
                   "; add the user to the group of the device (usually dialout) and log in again";
        case ENOTTY:
            return port + " is no serial port; choose the instrument's port under ComPort";
        case ENXIO:
        case ENODEV:
        case EIO:
            return "ComPort " + port + " does not answer (" + systemWords(systemCode) +
                   "); plug the adapter in again or choose another port under ComPort";
        default:
            return "ComPort " + port + ": " + systemWords(systemCode) +
                   "; check the adapter and the port chosen under ComPort";
    }
}

}  // namespace

std::string PortTrouble::explain(int errorCode, int systemCode, const std::string& port) {
    if (systemCode == EComPort::kNoSystemCode) return {};
    switch (errorCode) {
        case EComPort::kOpen:
            return openTrouble(systemCode, port);
        case EComPort::kWrite:
            if (systemCode == EBADF) return "ComPort " + port + " is not open; press Start or choose the port under ComPort";
            if (systemCode == EAGAIN)
                return "the instrument's line took no byte in time on " + port +
                       "; check that the cable is connected and the VEK-Unit is on";
            return "nothing could be sent on " + port + " (" + systemWords(systemCode) +
                   "); check the adapter and the cable, then press Start again";
        case EComPort::kRead:
        case EComPort::kClearCommError:
            if (systemCode == EBADF) return "ComPort " + port + " is not open; press Start or choose the port under ComPort";
            return "nothing could be read on " + port + " (" + systemWords(systemCode) +
                   "); check the adapter and the cable, then press Start again";
        case EComPort::kSetState:
        case EComPort::kSetTimeouts:
        case EComPort::kSetupComm:
            return port + " refused the line settings 115200 8N1 (" + systemWords(systemCode) +
                   "); is it a serial port? Choose the instrument's port under ComPort";
        case EComPort::kRegistry:
            // `port` names the folder the list is read from.
            return "the list of serial ports cannot be read from " + port + " (" + systemWords(systemCode) +
                   "); check that it is there and readable";
        default:
            return systemWords(systemCode);
    }
}

std::optional<pid_t> PortTrouble::holder(const std::string& port) {
    struct stat device {};
    if (::stat(port.c_str(), &device) != 0) return std::nullopt;
    const pid_t self = ::getpid();
    // /proc/locks: "1: FLOCK  ADVISORY  WRITE 4711 00:18:3 0 EOF" (maj:min in hex, inode).
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(in >> number >> kind)) continue;
        if (kind == "->") in >> kind;  // a waiting lock
        if (!(in >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode == device.st_ino && major == ::major(device.st_dev) && minor == ::minor(device.st_dev) &&
            pid != self && pid > 0) {
            return static_cast<pid_t>(pid);
        }
    }
    // No lock listed: a descriptor of another process on the same device.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            struct stat target {};
            if (::stat(fd.path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == device.st_rdev &&
                S_ISCHR(device.st_mode)) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

}  // namespace zuva::serial
