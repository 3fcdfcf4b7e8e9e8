// Hostile MQTT messages to the collector: the input is a list of messages separated by
// 0x00 bytes. A message's first byte chooses its topic (bits 0-1 the station of four,
// one more than the archive takes; bit 2 minutes; bits 3-4 the level; bit 5 a topic
// made of the message's next bytes up to the first blank instead), the rest is the
// payload. They go through CollectorArchive::message into a fresh archive with small
// limits and a fixed clock, then an hour passes (waiting values may be written). The
// archive must stay within its bounds: at most MaxStations station folders, at most
// NewDaysPerHour day files a station per hour, whole IAGA-2002 records only,
// quarantine files within their size, waiting files of whole 24-byte records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "archive/ArchiveRoot.h"
#include "archive/QuarantineFile.h"
#include "archive/WaitingValues.h"
#include "network/CollectorArchive.h"
#include "products/IagaFormat.h"

namespace {

namespace fs = std::filesystem;
using zuva::fuzz::check;

constexpr std::int64_t kNow = 1773491400;  // 2026-03-14T12:30:00
constexpr std::size_t kMaxMessages = 16;

zuva::archive::ArchiveLimits limits() {
    zuva::archive::ArchiveLimits l;
    l.maxStations = 3;
    l.newDaysPerHour = 2;
    l.acceptDays = 10;
    l.quarantineBytes = 4096;
    return l;
}

std::string topic(unsigned char selector, std::string& payload) {
    if ((selector & 0x20) != 0) {
        const auto blank = payload.find(' ');
        std::string t = "impf/" + payload.substr(0, blank);
        payload.erase(0, blank == std::string::npos ? payload.size() : blank + 1);
        return t;
    }
    static const char* const kCodes[] = {"abc", "def", "ghi", "jkl"};
    return std::string("impf/") + kCodes[selector & 3] + ((selector & 4) != 0 ? "/pt1m/" : "/pt1s/") +
           std::to_string(((selector >> 3) & 3) + 1) + "/xyzs";
}

// The archive's bounds after `hours` hours of the collector's clock.
void checkBounds(const fs::path& root, unsigned hours) {
    const auto l = limits();
    std::size_t stations = 0;
    for (const auto& station : fs::directory_iterator(root)) {
        ++stations;
        check(station.is_directory() && !station.is_symlink(), "a station entry is a folder");
        check(zuva::archive::ArchiveRoot::isCode(station.path().filename()), "a station folder is named by a code");
        std::size_t days = 0;
        for (const auto& file : fs::directory_iterator(station.path())) {
            const std::string name = file.path().filename();
            const auto size = file.file_size();
            if (name == zuva::archive::QuarantineFile::kFileName) {
                check(size <= l.quarantineBytes, "the quarantine file stays within its limit");
            } else if (name == zuva::archive::WaitingValues::kFileName) {
                check(size % zuva::archive::WaitingValues::kRecordBytes == 0, "waiting values are whole records");
            } else {
                ++days;
                check(name.ends_with(".sec") || name.ends_with(".min"), "only day files besides");
                check(size >= 71 * 13, "a day file has its header");
            }
        }
        check(days <= l.newDaysPerHour * (hours + 1), "new day files a station an hour stay within the limit");
    }
    check(stations <= l.maxStations, "station folders stay within MaxStations");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = fs::path(zuva::fuzz::scratchDirectory()) / "archive";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
    std::int64_t now = kNow;
    {
        zuva::network::CollectorArchive archive(root.string(), [](const std::string& line) {
            check(line.find('\n') == std::string::npos, "a log line is one line");
        }, limits(), [&] { return now; });
        std::size_t begin = 0;
        for (std::size_t messages = 0; begin < size && messages < kMaxMessages; ++messages) {
            std::size_t end = begin;
            while (end < size && data[end] != 0) ++end;
            if (end > begin) {
                std::string payload(reinterpret_cast<const char*>(data) + begin + 1, end - begin - 1);
                const std::string t = topic(data[begin], payload);
                archive.message(t, payload);
            }
            begin = end + 1;
        }
        checkBounds(root, 0);
        now += 3600 + 60;
        archive.tick();
        checkBounds(root, 1);
    }
    return 0;
}
