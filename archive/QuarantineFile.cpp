#include "archive/QuarantineFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "archive/Descriptor.h"
#include "recording/FileBytes.h"
#include "recording/UtcCalendar.h"

namespace zuva::archive {

namespace {

std::string component(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::isfinite(value) && std::fabs(value) < 1e7 ? value : 99999.0);
    return buffer;
}

}  // namespace

std::string QuarantineFile::line(const ArchiveValue& v) {
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(v.value.time);
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d %s %d %s %s %s\n", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, v.interval == products::Interval::Minute ? "pt1m" : "pt1s", v.level,
                  component(v.value.x).c_str(), component(v.value.y).c_str(), component(v.value.z).c_str());
    return text;
}

std::size_t QuarantineFile::append(int dirFd, const std::string& folder, const std::vector<ArchiveValue>& values,
                                   std::uint64_t limitBytes) {
    if (values.empty()) return 0;
    Descriptor fd(::openat(dirFd, kFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
    const auto fail = [&](const char* what) {
        return std::runtime_error(std::string(what) + " " + folder + "/" + kFileName + ": " +
                                  (errno == ELOOP ? "it is a symbolic link, which the archive does not follow"
                                                  : std::strerror(errno)));
    };
    if (!fd.valid()) throw fail("cannot open");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw fail("cannot read");
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::string text;
    std::size_t taken = 0;
    for (const auto& v : values) {
        const std::string l = line(v);
        if (size + text.size() + l.size() > limitBytes) break;
        text += l;
        ++taken;
    }
    if (!text.empty() && !recording::FileBytes::writeAll(fd.get(), text)) throw fail("cannot write");
    return taken;
}

std::uint64_t QuarantineFile::size(int dirFd) {
    struct stat st {};
    if (::fstatat(dirFd, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace zuva::archive
