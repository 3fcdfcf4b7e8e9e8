#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recording/FileSystem.h"
#include "recording/PosixFileSystem.h"

namespace zuva::fakes {

// The real file system, every call passed on: the base of the test file systems that
// change or watch only a few calls and leave the rest to the disk.
class PassThroughFileSystem : public recording::FileSystem {
public:
    int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
        return real_.openFile(path, flags, mode, fd);
    }
    int writeSome(int fd, const void* data, std::size_t size, std::size_t& written) override {
        return real_.writeSome(fd, data, size, written);
    }
    int syncData(int fd) override { return real_.syncData(fd); }
    int fileSize(int fd, std::uint64_t& size) override { return real_.fileSize(fd, size); }
    int truncateFile(int fd, std::uint64_t length) override { return real_.truncateFile(fd, length); }
    int closeFile(int fd) override { return real_.closeFile(fd); }
    int removeFile(const std::string& path) override { return real_.removeFile(path); }
    int linkOpenFile(int fd, const std::string& path) override { return real_.linkOpenFile(fd, path); }
    bool exists(const std::string& path) override { return real_.exists(path); }
    int syncDirectory(const std::string& path) override { return real_.syncDirectory(path); }

private:
    recording::PosixFileSystem real_;
};

}  // namespace zuva::fakes
