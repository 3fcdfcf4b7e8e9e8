#include "archive/WaitingValues.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "archive/Descriptor.h"
#include "recording/FileBytes.h"

namespace zuva::archive {

namespace {

constexpr const char* kTempName = "waiting.dat.new";

void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t get(const char* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

std::int32_t hundredths(double value) {
    if (!std::isfinite(value) || !(std::fabs(value) < 1e7)) return INT32_MIN;
    return static_cast<std::int32_t>(std::llround(value * 100.0));
}

double fromHundredths(std::int32_t value) {
    return value == INT32_MIN ? std::nan("") : static_cast<double>(value) / 100.0;
}

std::runtime_error failure(const std::string& what, const std::string& folder, const char* name) {
    return std::runtime_error(what + " " + folder + "/" + name + ": " +
                              (errno == ELOOP ? "it is a symbolic link, which the archive does not follow"
                                              : std::strerror(errno)));
}

}  // namespace

std::string WaitingValues::encode(const ArchiveValue& v) {
    std::string out;
    out.reserve(kRecordBytes);
    put(out, static_cast<std::uint64_t>(v.value.time), 8);
    out += static_cast<char>(v.interval == products::Interval::Minute ? 1 : 0);
    out += static_cast<char>(v.level);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(hundredths(v.value.x)), 4);
    put(out, static_cast<std::uint32_t>(hundredths(v.value.y)), 4);
    put(out, static_cast<std::uint32_t>(hundredths(v.value.z)), 4);
    return out;
}

ArchiveValue WaitingValues::decode(const char* r) {
    ArchiveValue v;
    v.value.time = static_cast<std::int64_t>(get(r, 8));
    v.interval = r[8] == 1 ? products::Interval::Minute : products::Interval::Second;
    v.level = static_cast<unsigned char>(r[9]);
    v.value.x = fromHundredths(static_cast<std::int32_t>(get(r + 12, 4)));
    v.value.y = fromHundredths(static_cast<std::int32_t>(get(r + 16, 4)));
    v.value.z = fromHundredths(static_cast<std::int32_t>(get(r + 20, 4)));
    return v;
}

void WaitingValues::append(int dirFd, const std::string& folder, const std::vector<ArchiveValue>& values) {
    if (values.empty()) return;
    Descriptor fd(::openat(dirFd, kFileName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) throw failure("cannot open", folder, kFileName);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw failure("cannot read", folder, kFileName);
    // A record a crash cut short is overwritten.
    const auto whole = static_cast<std::uint64_t>(st.st_size) / kRecordBytes * kRecordBytes;
    std::string bytes;
    bytes.reserve(values.size() * kRecordBytes);
    for (const auto& v : values) bytes += encode(v);
    if (!recording::FileBytes::writeAt(fd.get(), bytes, whole)) throw failure("cannot write", folder, kFileName);
}

std::uint64_t WaitingValues::count(int dirFd) {
    struct stat st {};
    if (::fstatat(dirFd, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size) / kRecordBytes;
}

std::uint64_t WaitingValues::drain(int dirFd, const std::string& folder,
                                   const std::function<bool(const ArchiveValue&)>& take) {
    Descriptor in(::openat(dirFd, kFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in.valid()) {
        if (errno == ENOENT) return 0;
        throw failure("cannot open", folder, kFileName);
    }
    Descriptor out(::openat(dirFd, kTempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!out.valid()) throw failure("cannot make", folder, kTempName);
    std::uint64_t kept = 0;
    std::uint64_t offset = 0;
    std::string chunk(kRecordBytes * 4096, '\0');
    for (;;) {
        const ssize_t n = ::pread(in.get(), chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::unlinkat(dirFd, kTempName, 0);
            throw failure("cannot read", folder, kFileName);
        }
        const std::size_t records = static_cast<std::size_t>(n) / kRecordBytes;
        if (records == 0) break;
        std::string stay;
        for (std::size_t i = 0; i < records; ++i) {
            const char* r = chunk.data() + i * kRecordBytes;
            if (!take(decode(r))) {
                stay.append(r, kRecordBytes);
                ++kept;
            }
        }
        if (!stay.empty() && !recording::FileBytes::writeAll(out.get(), stay)) {
            ::unlinkat(dirFd, kTempName, 0);
            throw failure("cannot write", folder, kTempName);
        }
        offset += records * kRecordBytes;
    }
    if (kept == 0) {
        ::unlinkat(dirFd, kTempName, 0);
        ::unlinkat(dirFd, kFileName, 0);
        return 0;
    }
    if (::fdatasync(out.get()) != 0 || ::renameat(dirFd, kTempName, dirFd, kFileName) != 0) {
        ::unlinkat(dirFd, kTempName, 0);
        throw failure("cannot replace", folder, kFileName);
    }
    return kept;
}

}  // namespace zuva::archive
