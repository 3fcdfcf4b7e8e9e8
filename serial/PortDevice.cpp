#include "serial/PortDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zuva::serial {

PortDevice::State PortDevice::inspect(const std::string& path, const std::string& sysDevChar) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {Kind::Missing, ""};
        return {Kind::NotSerial, std::string("cannot be looked at: ") + std::strerror(errno)};
    }
    if (S_ISDIR(st.st_mode)) return {Kind::NotSerial, "a directory"};
    if (S_ISREG(st.st_mode)) return {Kind::NotSerial, "a regular file"};
    if (!S_ISCHR(st.st_mode)) return {Kind::NotSerial, "no character device"};
    const unsigned major = ::major(st.st_rdev);
    const unsigned minor = ::minor(st.st_rdev);
    if (major >= 136 && major <= 143) return {Kind::Serial, ""};
    std::error_code ec;
    const std::filesystem::path entry =
        std::filesystem::path(sysDevChar) / (std::to_string(major) + ":" + std::to_string(minor)) / "subsystem";
    const std::filesystem::path subsystem = std::filesystem::read_symlink(entry, ec);
    if (ec) return {Kind::Serial, ""};
    const std::string name = subsystem.filename().string();
    if (name == "tty") return {Kind::Serial, ""};
    return {Kind::NotSerial, "a character device of class " + name};
}

}  // namespace zuva::serial
