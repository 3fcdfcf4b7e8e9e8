// What zuva-sim's journal says was on the line, and the records and log lines
// zuva-logger must have made of it, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recording/SecondRecordEncoder.h"
#include "support/FileText.h"

namespace zuva::app::testing {

using support::readFile;
using support::readLines;

// The port name zuva-sim prints as its first line once its line is registered;
// empty when it did not within five seconds.
inline std::string registeredPortOfSim(const std::filesystem::path& simOutput) {
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const auto lines = readLines(simOutput);
        if (!lines.empty()) return lines.front();
    }
    return {};
}

inline int bcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

inline std::int32_t sample24(const std::uint8_t* p) {
    std::uint32_t v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    if (v & 0x800000u) v |= 0xFF000000u;
    return static_cast<std::int32_t>(v);
}

// One second of the instrument's stream as the simulator's journal shows it.
struct JournalSecond {
    int hour = 0, minute = 0, second = 0;
    std::array<std::int32_t, 256> x{}, y{}, z{};
    std::bitset<256> seen;
    std::uint8_t lastStatus = 0;
    double firstFrameAt = -1.0;  // when its first frame in the journal was sent
    double lastFrameAt = -1.0;   // when the frame with index 255 was sent
    bool complete() const { return seen.all(); }
};

struct Journal {
    std::vector<JournalSecond> seconds;
    std::vector<std::pair<double, std::uint8_t>> received;  // control bytes
    double unpluggedAt = -1.0;  // the line pulled out (--unplug-at), -1 when it never was
    double repluggedAt = -1.0;  // and put back
    std::size_t badFrames = 0;  // frames sent with a wrong checksum
    std::size_t impossibleFrames = 0;  // frames with a right checksum and an impossible date (--bad-date-every)
    std::uint64_t strayBytes = 0;      // stray bytes sent between frames (--junk-every)
    std::vector<double> strayAt;       // when each run of stray bytes was sent
    std::uint64_t unreadBytes = 0;     // sent but lost unread with a pulled line (left out above)
};

// Whether six BCD bytes (year .. second) are a date and time that can be real
// (day checked against 31 only: the simulator's impossible days are 32).
inline bool realStamp(const std::uint8_t* p) {
    for (int i = 0; i < 6; ++i) {
        if ((p[i] >> 4) > 9 || (p[i] & 0x0F) > 9) return false;
    }
    const int month = bcd(p[1]), day = bcd(p[2]);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && bcd(p[3]) <= 23 && bcd(p[4]) <= 59 &&
           bcd(p[5]) <= 59;
}

inline Journal readJournal(const std::filesystem::path& path) {
    Journal journal;
    // What went out, without what a pulled line took with it unread ("unread N": the
    // last N bytes sent; a frame read in part is no frame for the reader either).
    std::vector<std::pair<double, std::vector<std::uint8_t>>> sent;
    for (const std::string& line : readLines(path)) {
        std::istringstream in(line);
        double at = 0;
        std::string direction;
        in >> at >> direction;
        if (direction == "unread") {
            std::size_t unread = 0;
            in >> unread;
            journal.unreadBytes += unread;
            std::size_t dropped = 0;
            while (dropped < unread && !sent.empty()) {
                dropped += sent.back().second.size();
                sent.pop_back();
            }
            continue;
        }
        std::vector<std::uint8_t> bytes;
        std::string hex;
        while (in >> hex) bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        if (direction == "unplug") journal.unpluggedAt = at;
        if (direction == "replug") journal.repluggedAt = at;
        if (direction == "rx") {
            for (auto b : bytes) journal.received.emplace_back(at, b);
            continue;
        }
        if (direction == "tx") sent.emplace_back(at, std::move(bytes));
    }
    for (const auto& [at, bytes] : sent) {
        if (bytes.size() != 19 && bytes.size() != 37) {
            journal.strayBytes += bytes.size();
            journal.strayAt.push_back(at);
            continue;
        }
        if (bytes.size() != 19 || bytes[0] != 0xC1) continue;
        // A frame sent with a wrong checksum (--bad-checksum-every) is no frame.
        unsigned sum = 0;
        for (std::size_t i = 1; i < 18; ++i) sum += bytes[i];
        if (static_cast<std::uint8_t>(sum) != bytes[18]) {
            ++journal.badFrames;
            continue;
        }
        if (!realStamp(&bytes[2])) {
            ++journal.impossibleFrames;
            continue;
        }
        const int h = bcd(bytes[5]), m = bcd(bytes[6]), s = bcd(bytes[7]);
        if (journal.seconds.empty() || journal.seconds.back().hour != h || journal.seconds.back().minute != m ||
            journal.seconds.back().second != s) {
            JournalSecond fresh;
            fresh.hour = h;
            fresh.minute = m;
            fresh.second = s;
            fresh.firstFrameAt = at;
            journal.seconds.push_back(fresh);
        }
        JournalSecond& sec = journal.seconds.back();
        const std::uint8_t index = bytes[8];
        sec.x[index] = sample24(&bytes[9]);
        sec.y[index] = sample24(&bytes[12]);
        sec.z[index] = sample24(&bytes[15]);
        sec.seen.set(index);
        sec.lastStatus = bytes[1];
        if (index == 255) sec.lastFrameAt = at;
    }
    return journal;
}

// The record the logger must have written for a second at a rate.
inline std::vector<std::uint8_t> expectedRecord(const JournalSecond& sec, int rate) {
    recording::SecondRecord record;
    record.statusByte = sec.lastStatus;
    record.hour = static_cast<std::uint8_t>(sec.hour);
    record.minute = static_cast<std::uint8_t>(sec.minute);
    record.second = static_cast<std::uint8_t>(sec.second);
    record.tripleCount = static_cast<std::uint16_t>(rate);
    const int averaging = 256 / rate;
    for (int g = 0; g < rate; ++g) {
        for (int k = 0; k < averaging; ++k) {
            const auto i = static_cast<std::size_t>(g * averaging + k);
            record.bx[static_cast<std::size_t>(g)] += sec.x[i];
            record.by[static_cast<std::size_t>(g)] += sec.y[i];
            record.bz[static_cast<std::size_t>(g)] += sec.z[i];
        }
    }
    std::vector<std::uint8_t> bytes(recording::SecondRecordEncoder::recordSize(record.tripleCount));
    recording::SecondRecordEncoder::encode(record, bytes);
    return bytes;
}

// A second with positions that had no good frame, as the logger fills them: each
// takes the nearest earlier good sample of its own second, or the first good one
// when the gap is at the start. Also counts the filled runs.
inline JournalSecond filled(JournalSecond sec, int* runs = nullptr) {
    int first = 0;
    while (first < 256 && !sec.seen.test(static_cast<std::size_t>(first))) ++first;
    if (first == 256) return sec;
    int source = first;
    bool inRun = false;
    for (int i = 0; i < 256; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (sec.seen.test(at)) {
            source = i;
            inRun = false;
            continue;
        }
        if (!inRun && runs != nullptr) ++*runs;
        inRun = true;
        const auto from = static_cast<std::size_t>(source);
        sec.x[at] = sec.x[from];
        sec.y[at] = sec.y[from];
        sec.z[at] = sec.z[from];
    }
    return sec;
}

// "Header length: N" of zuva-file info.
inline long headerLength(const std::filesystem::path& file) {
    const std::string command = std::string(ZUVA_BIN_DIR "/zuva-file info '") + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[512];
    long length = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::sscanf(line, "Header length: %ld", &length);
    }
    ::pclose(pipe);
    return length;
}

// A data file cut into its header and records of recordSize bytes: header is
// the header length (-1 when zuva-file finds none), tail the bytes after the last
// whole record.
struct FileRecords {
    long header = -1;
    std::size_t tail = 0;
    std::vector<std::vector<std::uint8_t>> records;
};

inline FileRecords recordsOf(const std::filesystem::path& file, std::size_t recordSize) {
    FileRecords result;
    result.header = headerLength(file);
    if (result.header <= 0) return result;
    const std::string bytes = readFile(file);
    const auto start = static_cast<std::size_t>(result.header);
    std::size_t at = start;
    for (; at + recordSize <= bytes.size(); at += recordSize) {
        result.records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + recordSize));
    }
    result.tail = bytes.size() > at ? bytes.size() - at : 0;
    return result;
}

// The files of a folder, in name order.
inline std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every record of the given data files, one after the other. `fault` names the first
// file without a header ("no header in F") or with a partial record at its end
// ("partial record in F"); empty when all are whole.
struct RecordsOfFiles {
    std::vector<std::vector<std::uint8_t>> records;
    std::string fault;
};

inline RecordsOfFiles recordsOfFiles(const std::vector<std::filesystem::path>& files, std::size_t recordSize) {
    RecordsOfFiles all;
    for (const std::filesystem::path& file : files) {
        FileRecords part = recordsOf(file, recordSize);
        if (part.header <= 0) {
            all.fault = "no header in " + file.string();
        } else if (part.tail != 0) {
            all.fault = "partial record in " + file.string();
        }
        if (!all.fault.empty()) break;
        all.records.insert(all.records.end(), part.records.begin(), part.records.end());
    }
    return all;
}

// The data files of a folder, in name order, and every record they hold at a rate
// (samples a second); `fault` as recordsOfFiles says it.
struct RecordedFiles {
    std::vector<std::filesystem::path> files;
    std::vector<std::vector<std::uint8_t>> records;
    std::string fault;
};

inline RecordedFiles recordedIn(const std::filesystem::path& folder, int rate) {
    RecordedFiles recorded;
    recorded.files = filesIn(folder);
    RecordsOfFiles all =
        recordsOfFiles(recorded.files, recording::SecondRecordEncoder::recordSize(static_cast<std::size_t>(rate)));
    recorded.records = std::move(all.records);
    recorded.fault = std::move(all.fault);
    return recorded;
}

// The message of an event-log line: what follows the first ": " after date and time.
inline std::string messageOf(const std::string& line) {
    const auto colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// The messages of an event-log file, in order.
inline std::vector<std::string> logMessages(const std::filesystem::path& log) {
    std::vector<std::string> messages;
    for (const auto& line : readLines(log)) messages.push_back(messageOf(line));
    return messages;
}

// Where the second a record holds (bytes 1..3: hour, minute, second) stands among the
// journal's seconds; journal.seconds.size() when the journal has no such second.
inline std::size_t journalIndexOf(const Journal& journal, const std::vector<std::uint8_t>& record) {
    const auto at = std::find_if(journal.seconds.begin(), journal.seconds.end(), [&](const JournalSecond& s) {
        return s.hour == record[1] && s.minute == record[2] && s.second == record[3];
    });
    return static_cast<std::size_t>(at - journal.seconds.begin());
}

// A recorded run beside the simulator's journal: the data files and their records,
// and where the first record's second stands among the journal's seconds.
struct RecordsInJournal {
    RecordedFiles recorded;
    std::size_t firstIndex = 0;
};

// Fills `out` from the data files of a folder at a rate, asserting that there are
// files, all whole, with at least `least` records, whose seconds the journal holds
// from the first one's on. `context` (such as the event log) goes with any failure.
// Call it inside ASSERT_NO_FATAL_FAILURE.
inline void alignWithJournal(const std::filesystem::path& folder, int rate, const Journal& journal, std::size_t least,
                             RecordsInJournal& out, const std::string& context = "") {
    out.recorded = recordedIn(folder, rate);
    ASSERT_FALSE(out.recorded.files.empty()) << "nothing recorded in " << folder.string() << "\n" << context;
    ASSERT_EQ(out.recorded.fault, "") << context;
    ASSERT_GE(out.recorded.records.size(), least) << context;
    out.firstIndex = journalIndexOf(journal, out.recorded.records.front());
    ASSERT_LT(out.firstIndex, journal.seconds.size()) << "the first record's second is not in the journal";
    ASSERT_LE(out.firstIndex + out.recorded.records.size(), journal.seconds.size());
}

}  // namespace zuva::app::testing
