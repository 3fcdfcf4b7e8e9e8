#include "tools/zuva-file/ReportCommand.h"

#include "tools/zuva-file/StopSignal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <tuple>

#include "products/DailyReport.h"
#include "products/DailyReportFiles.h"
#include "products/DailyReportText.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/IoError.h"
#include "recording/UtcCalendar.h"
#include "tools/zuva-file/CommandMessages.h"
#include "tools/zuva-file/ExitStatus.h"
#include "tools/zuva-file/StderrLog.h"

namespace zuva::tools {

namespace {

struct DateKey {
    int year, month, day;
    bool operator<(const DateKey& o) const { return std::tie(year, month, day) < std::tie(o.year, o.month, o.day); }
};

struct Day {
    std::unique_ptr<products::DayCoverage> coverage;
    std::string directory;
};

class CoverageConsumer final : public recording::RecordBlockConsumer {
public:
    explicit CoverageConsumer(products::DayCoverage& day) : day_(day) {}
    bool consumeBlock(const recording::RecordBlock& block) override {
        if (StopSignal::requested()) return false;
        for (const std::int32_t second : block.recordSecond) day_.add(second);
        return true;
    }

private:
    products::DayCoverage& day_;
};

bool dateOfName(const std::string& path, DateKey& key) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 8) return false;
    for (int i = 0; i < 8; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]))) return false;
    }
    key.year = std::stoi(name.substr(0, 4));
    key.month = std::stoi(name.substr(4, 2));
    key.day = std::stoi(name.substr(6, 2));
    return key.month >= 1 && key.month <= 12 && key.day >= 1 &&
           key.day <= acquisition::daysInMonth(key.year, key.month);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int runReport(const std::vector<std::string>& files, std::int64_t now) {
    const std::int64_t today = recording::UtcCalendar::dayStart(now);
    StderrLog log;
    std::map<DateKey, Day> days;
    for (const std::string& file : files) {
        if (StopSignal::requested()) break;
        DateKey key{};
        if (!dateOfName(file, key)) {
            std::fprintf(stderr, "zuva-file: %s: no date YYYYMMDD at the start of the file name\n", file.c_str());
            return kBadData;
        }
        if (!pathFound(file)) return kFileError;
        Day& day = days[key];
        if (!day.coverage) {
            day.coverage = std::make_unique<products::DayCoverage>(acquisition::FrameDate{key.year, key.month, key.day});
            day.directory = directoryOf(file);
        }
        try {
            recording::DataFileHeaderReader headerReader(log);
            const recording::DataFileHeaderScan scan = headerReader.ReadDataFileHeader(file);
            if (scan.FileSamplingRate == 0) {
                std::fprintf(stderr, "zuva-file: %s: no usable sampling rate, records cannot be read\n", file.c_str());
                return kBadData;
            }
            CoverageConsumer consumer(*day.coverage);
            recording::DataRecordReader(log).read(file, scan, consumer);
        } catch (const recording::IoError& e) {
            std::fprintf(stderr, "zuva-file: %s: %s\n", file.c_str(), e.what());
            return kFileError;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zuva-file: %s: %s\n", file.c_str(), e.what());
            return kBadData;
        }
    }
    if (StopSignal::requested()) {
        std::fprintf(stderr, "zuva-file: report: stopped by %s; no report written\n", StopSignal::name());
        return StopSignal::exitStatus();
    }
    bool first = true;
    for (auto& [key, day] : days) {
        products::DailyReport report;
        report.date = day.coverage->date();
        report.periodStart = first && day.coverage->first() ? *day.coverage->first() : 0;
        first = false;
        // The day under way counts up to now, not the rest of it that has not come.
        if (recording::UtcCalendar::daysFromCivil(key.year, key.month, key.day) * 86400 == today) {
            report.periodEnd = std::max(report.periodStart, static_cast<int>(now - today));
            report.dayOver = false;
        }
        day.coverage->fill(report);
        const auto written = products::DailyReportFiles::write(report, day.directory);
        std::fputs(products::DailyReportText::text(report).c_str(), stdout);
        if (written.error != 0) {
            std::fprintf(stderr, "zuva-file: report not written: %s: %s\n", written.textPath.c_str(),
                         std::strerror(written.error));
            return kFileError;
        }
        std::printf("Written: %s, %s\n", written.textPath.c_str(), written.jsonPath.c_str());
    }
    return kOk;
}

}  // namespace zuva::tools
