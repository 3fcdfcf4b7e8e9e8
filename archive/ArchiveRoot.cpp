#include "archive/ArchiveRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace zuva::archive {

ArchiveRoot::ArchiveRoot(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        throw std::runtime_error("cannot open the archive folder " + path + ": " + std::strerror(errno));
    path_ = resolved;
    fd_ = Descriptor(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.valid())
        throw std::runtime_error("cannot open the archive folder " + path_ + ": " + std::strerror(errno));
}

bool ArchiveRoot::isCode(const std::string& code) {
    return !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

Descriptor ArchiveRoot::station(const std::string& code, bool create) const {
    if (!isCode(code)) {
        errno = EINVAL;
        return Descriptor();
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(fd_.get(), code.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(fd_.get(), code.c_str(), 0755) != 0 && errno != EEXIST) return Descriptor();
        fd = ::openat(fd_.get(), code.c_str(), flags);
    }
    if (fd < 0 && errno == ENOTDIR) {
        // O_NOFOLLOW with O_DIRECTORY reports a link to a folder as "not a folder".
        struct stat st {};
        if (::fstatat(fd_.get(), code.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    }
    return Descriptor(fd);
}

std::vector<std::string> ArchiveRoot::stations() const {
    std::vector<std::string> codes;
    const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return codes;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return codes;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isCode(name)) continue;
        struct stat st {};
        if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            codes.push_back(name);
    }
    ::closedir(dir);
    std::sort(codes.begin(), codes.end());
    return codes;
}

}  // namespace zuva::archive
