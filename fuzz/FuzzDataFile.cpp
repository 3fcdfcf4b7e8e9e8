// Hostile data files: the input is written as a data file, its header is scanned,
// every record is read (checked and summarised) and the file is exported as text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataFileSummary.h"
#include "recording/DataRecordReader.h"
#include "recording/DataTextExporter.h"
#include "recording/IoError.h"
#include "recording/LogSink.h"
#include "recording/TimeEncodeError.h"

namespace {

using zuva::fuzz::check;
namespace rec = zuva::recording;

// Both CR and LF count, so no text can split a line either way.
bool singleLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

struct Log final : rec::LogSink {
    // Every line from the header reader, the record reader and the exporter passes this check; the
    // severity is ignored.
    void addlogfile(const std::string& message, zuva::recording::Severity) override { check(singleLine(message), "log line is one line"); }
};

// Reads the export back whole, in 64 KiB chunks.
std::string readAll(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "export output can be read");
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The fuzzer's bytes become the data file under test, unchanged.
void writeAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "scratch file can be written");
    check(std::fwrite(data, 1, size, f) == size, "scratch file written whole");
    check(std::fclose(f) == 0, "scratch file closed");
}

// Checks what the reader promises of each block, then hands it to the summary.
struct CheckingConsumer final : rec::RecordBlockConsumer {
    CheckingConsumer(const rec::DataFileHeaderScan& h, std::size_t fileSize) : header(h), size(fileSize) {}

    bool consumeBlock(const rec::RecordBlock& b) override {
        const auto n = static_cast<std::size_t>(header.FileSamplingRate);
        // 4 bytes plus 12 per sample: 256 Hz gives 4 + 3072 = 3076 bytes.
        const std::uint64_t recordSize = 4 + 12 * n;
        check(b.recordCount > 0, "a block holds a record");
        check(b.samplesPerRecord == n, "samples per record is the sampling rate");
        check(b.fileSize == size, "file size");
        // nextOffset starts at the header length, so the first block must begin right after the
        // header and each later block where the previous one ended.
        check(b.firstRecordOffset == nextOffset, "blocks follow one another");
        // bytesRead is the end offset of the block, not its length: first offset 512 with 3
        // records of 3076 bytes gives 9740.
        check(b.bytesRead == b.firstRecordOffset + b.recordCount * recordSize, "block length");
        check(b.bytesRead <= size, "no block reaches past the end");
        check(b.recordSecond.size() == b.recordCount && b.recordStatus.size() == b.recordCount, "per record spans");
        check(b.timeOfDay.size() == b.sampleCount() && b.bx.size() == b.sampleCount() &&
                  b.by.size() == b.sampleCount() && b.bz.size() == b.sampleCount(),
              "per sample spans");
        const int percent = b.progressPercent();
        check(percent >= 0 && percent <= 100, "progress within 0..100");
        for (std::size_t r = 0; r < b.recordCount; ++r) {
            const int second = b.recordSecond[r];
            check(second >= 0 && second < 86400, "record second within the day");
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = r * n + k;
                // Each sample's time lies in [second, second + 1): record second 3600 allows
                // 3600.0 up to, but not including, 3601.0.
                check(b.timeOfDay[i] >= second && b.timeOfDay[i] < second + 1, "sample time within its second");
                check(!std::isnan(b.bx[i]) && !std::isnan(b.by[i]) && !std::isnan(b.bz[i]), "values are numbers");
            }
        }
        nextOffset = b.bytesRead;
        records += b.recordCount;
        // The summary gets the same blocks, so its record count can be compared with records
        // below.
        summary.consumeBlock(b);
        return true;
    }

    const rec::DataFileHeaderScan& header;
    std::size_t size;
    std::uint64_t nextOffset = 0;
    std::uint64_t records = 0;
    rec::DataFileSummary summary;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = std::string(zuva::fuzz::scratchDirectory()) + "/input.zuv";
    writeAll(path, data, size);

    Log log;
    rec::DataFileHeaderReader headerReader(log);
    const rec::DataFileHeaderScan header = headerReader.ReadDataFileHeader(path, 2.393e-5);
    check(header.FileSamplingRate >= 0 && header.FileSamplingRate <= 256, "sampling rate 0..256");
    check(header.HeaderLength >= 0 && static_cast<std::size_t>(header.HeaderLength) <= size, "header within file");
    // A header length is reported exactly when an end line was found; without one it is 0.
    check(header.endFound == (header.HeaderLength > 0), "header length only with an end line");
    check(singleLine(header.FileInfoText), "file info is one line");
    if (header.FileSamplingRate > 0) {
        // For example, 64 Hz needs averaging 4.
        check(header.averaging * header.FileSamplingRate == 256, "averaging fits the rate");
        check(std::isfinite(header.sensitivity) && header.sensitivity != 0.0, "usable sensitivity");
    }

    CheckingConsumer consumer(header, size);
    consumer.nextOffset = static_cast<std::uint64_t>(header.HeaderLength);
    rec::DataRecordReader reader(log, 1000);
    bool timeError = false;
    rec::RecordReadResult read;
    try {
        read = reader.read(path, header, consumer);
    } catch (const rec::TimeEncodeError& e) {
        timeError = true;
        // The bad record must start where the last delivered block ended.
        check(e.offset() == consumer.nextOffset, "the bad record follows the last one delivered");
    }
    // Must hold whether the read ended normally or on a time error.
    check(consumer.records == consumer.summary.records(), "summary counts every record");
    if (!timeError) {
        check(read.recordsRead == consumer.records, "records counted");
        if (header.FileSamplingRate > 0) {
            const std::uint64_t recordSize = 4 + 12 * static_cast<std::uint64_t>(header.FileSamplingRate);
            // Size 10000, header 512, 256 Hz: 3 whole records end at 512 + 9228 = 9740, leaving a
            // tail of 260 bytes, less than 3076.
            check(consumer.nextOffset + read.tailBytes == size, "whole records plus the tail make the file");
            check(read.tailBytes < recordSize, "the tail is less than a record");
        }
    }

    rec::LocaleFormats formats;
    // The input's last byte chooses comma or dot, so both decimal separators get exercised.
    formats.decimalSeparator = (size > 0 && (data[size - 1] & 1)) ? ',' : '.';
    rec::DataTextExporter exporter(log, formats);
    bool exportTimeError = false;
    rec::ExportResult exported;
    try {
        exported = exporter.ExportDataToText(path, header);
    } catch (const rec::TimeEncodeError&) {
        exportTimeError = true;
    }
    // The reader and the exporter must reject the same inputs.
    check(exportTimeError == timeError, "export and reader agree on bad times");
    if (header.FileSamplingRate > 0) {
        const std::string text = readAll(path + ".txt");
        std::uint64_t lines = 0;
        // Counts LF characters; each one must follow a CR, and at > 0 keeps the check from reading
        // before the start.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
            check(at > 0 && text[at - 1] == '\r', "export lines end with CR LF");
            ++lines;
        }
        check(text.empty() || text.back() == '\n', "export ends with a whole line");
        // One line per sample of every record delivered, even when a time error ended the export:
        // 3 records at 256 Hz give 768 lines.
        check(lines == consumer.records * static_cast<std::uint64_t>(header.FileSamplingRate),
              "one export line per sample");
        if (!exportTimeError) check(exported.linesWritten == lines, "export counts its lines");
        // Removed so that the next input never reads an earlier run's export.
        std::remove((path + ".txt").c_str());
    }
    return 0;
}
