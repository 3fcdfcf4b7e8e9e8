// What a configured port path names, told without opening it.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "serial/PortDevice.h"

namespace zuva::serial {
namespace {

namespace fs = std::filesystem;

TEST(PortDevice, TellsSerialMissingAndOtherThings) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    EXPECT_EQ(PortDevice::inspect(name).kind, PortDevice::Kind::Serial);
    ::close(master);
    ::close(slave);

    EXPECT_EQ(PortDevice::inspect("/dev/zuva-no-such-port").kind, PortDevice::Kind::Missing);
    EXPECT_EQ(PortDevice::inspect("/etc/hostname/x").kind, PortDevice::Kind::Missing);

    const auto dir = PortDevice::inspect("/dev");
    EXPECT_EQ(dir.kind, PortDevice::Kind::NotSerial);
    EXPECT_EQ(dir.reason, "a directory");
    const fs::path file = fs::temp_directory_path() / ("zuva-port-device-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    const auto regular = PortDevice::inspect(file.string());
    fs::remove(file);
    EXPECT_EQ(regular.kind, PortDevice::Kind::NotSerial);
    EXPECT_EQ(regular.reason, "a regular file");
}

TEST(PortDevice, ACharacterDeviceIsJudgedBySysfsClass) {
    // /dev/null is 1:3; a sysfs tree of the test's own files it under mem, tty or nothing.
    const fs::path root = fs::temp_directory_path() / ("zuva-sysfs-" + std::to_string(::getpid()));
    fs::create_directories(root / "1:3");
    fs::create_directories(root / "class" / "mem");
    fs::create_directories(root / "class" / "tty");
    fs::create_directory_symlink(root / "class" / "mem", root / "1:3" / "subsystem");
    const auto mem = PortDevice::inspect("/dev/null", root.string());
    EXPECT_EQ(mem.kind, PortDevice::Kind::NotSerial);
    EXPECT_EQ(mem.reason, "a character device of class mem");
    fs::remove(root / "1:3" / "subsystem");
    fs::create_directory_symlink(root / "class" / "tty", root / "1:3" / "subsystem");
    EXPECT_EQ(PortDevice::inspect("/dev/null", root.string()).kind, PortDevice::Kind::Serial);
    fs::remove(root / "1:3" / "subsystem");
    // Not listed: cannot be told, so not refused.
    EXPECT_EQ(PortDevice::inspect("/dev/null", root.string()).kind, PortDevice::Kind::Serial);
    fs::remove_all(root);
}

}  // namespace
}  // namespace zuva::serial
