#include "recording/DataTextExporter.h"

#include "recording/BufferedFileWriter.h"
#include "recording/DataRecordReader.h"
#include "recording/ExportLineWriter.h"
#include "recording/PosixFile.h"

namespace zuva::recording {

namespace {

// Hands the blocks on until the stop check says otherwise.
class StoppableConsumer final : public RecordBlockConsumer {
public:
    StoppableConsumer(RecordBlockConsumer& next, const std::function<bool()>& stop) : next_(next), stop_(stop) {}
    bool consumeBlock(const RecordBlock& block) override {
        if (stop_ && stop_()) return false;
        return next_.consumeBlock(block);
    }

private:
    RecordBlockConsumer& next_;
    const std::function<bool()>& stop_;
};

}  // namespace

ExportResult DataTextExporter::ExportDataToText(const std::string& name, const DataFileHeaderScan& header,
                                                const Progress& progress) {
    ExportResult result;
    result.outputName = name + ".txt";
    if (!pathExists(name)) {
        result.status = ExportResult::Status::FileNotFound;
        result.message = dataFileNotFoundMessage(name);
        return result;
    }
    if (header.FileSamplingRate <= 0) {
        log_.addlogfile("Error  SamplingRate=0!");
        result.status = ExportResult::Status::NoSamplingRate;
        return result;
    }

    BufferedFileWriter out(outputPath_.empty() ? result.outputName : outputPath_);
    ExportLineWriter lines(out, separator_, progress);
    StoppableConsumer consumer(lines, stop_);
    DataRecordReader reader(log_);
    try {
        const RecordReadResult read = reader.read(name, header, consumer);
        if (read.status == RecordReadResult::Status::FileNotFound) {
            result.status = ExportResult::Status::FileNotFound;
            result.message = read.message;
        }
        if (read.status == RecordReadResult::Status::Stopped) result.status = ExportResult::Status::Stopped;
    } catch (...) {
        // Keep the lines written so far; the first error is the one reported.
        try {
            out.close();
        } catch (...) {
        }
        throw;
    }
    out.close();
    result.linesWritten = lines.linesWritten();
    return result;
}

}  // namespace zuva::recording
