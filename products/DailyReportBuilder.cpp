#include "products/DailyReportBuilder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "products/DailyReportFiles.h"
#include "products/DailyReportText.h"
#include "products/DayCountersFile.h"

namespace zuva::products {

DailyReportBuilder::DailyReportBuilder(recording::LogSink& log, Sources sources)
    : log_(log), sources_(std::move(sources)) {
    if (sources_.counters) seenFrameErrors_ = sources_.counters().frameErrors;
    if (sources_.stateFile.empty()) return;
    std::string problem;
    day_ = DayCountersFile::read(sources_.stateFile, problem);
    if (!problem.empty()) {
        log_.addlogfile("Day counters in " + sources_.stateFile + " not taken (" + problem +
                            "); the day's counts begin again with the next second",
                        recording::Severity::Warning);
    }
}

void DailyReportBuilder::secondCompleted(const acquisition::CompletedSecond& second) {
    const int secondOfDay = second.time.hour * 3600 + second.time.minute * 60 + second.time.second;
    // Frame errors since the last second happened before this one: they belong to the
    // day held so far (or, before any, to this second's day).
    std::uint64_t errors = 0;
    if (sources_.counters) {
        const std::uint64_t now = sources_.counters().frameErrors;
        errors = now - seenFrameErrors_;
        seenFrameErrors_ = now;
    }
    if (day_) {
        day_->frameErrors += errors;
        errors = 0;
    }
    bool dayBeforeHeld = false;
    if (day_ && !(day_->date == second.date)) {
        dayBeforeHeld = dayAfter(day_->date) == second.date;
        finishDay();
        day_.reset();
        offsets_.clear();
    }
    if (!day_) {
        day_ = DayCounters::begin(second.date, secondOfDay, dayBeforeHeld);
        day_->portLosses += pendingPortLosses_;
        pendingPortLosses_ = 0;
    }
    day_->frameErrors += errors;
    day_->second(secondOfDay, second.filledSamples);
    save();
}

void DailyReportBuilder::portLost() {
    if (!day_) {
        ++pendingPortLosses_;
        return;
    }
    ++day_->portLosses;
    save();
}

void DailyReportBuilder::backlogStarted() {
    if (!day_) return;
    ++day_->backlogEvents;
    save();
}

void DailyReportBuilder::clockOffset(double seconds, bool exceeded) {
    offsets_.push_back(seconds);
    if (exceeded && day_ && !day_->clockExceeded) {
        day_->clockExceeded = true;
        save();
    }
}

std::optional<DailyReport> DailyReportBuilder::current(int periodEnd) const {
    if (!day_) return std::nullopt;
    DailyReport report = day_->report(periodEnd);
    report.clockOffsetMedian = medianOf(offsets_);
    report.clockOffsetExtreme = extremeOf(offsets_);
    report.clockLimit = sources_.clockLimit;
    if (sources_.diskDaysLeft) report.diskDaysLeft = sources_.diskDaysLeft();
    return report;
}

void DailyReportBuilder::save() {
    if (sources_.stateFile.empty() || !day_) return;
    const int error = DayCountersFile::write(sources_.stateFile, *day_);
    if (error != 0 && !saveFailing_) {
        log_.addlogfile("Error: day counters not written to " + sources_.stateFile + ": " + std::strerror(error) +
                            "; a restart would begin the day's counts again",
                        recording::Severity::Error);
    } else if (error == 0 && saveFailing_) {
        log_.addlogfile("Day counters written again to " + sources_.stateFile);
    }
    saveFailing_ = error != 0;
}

void DailyReportBuilder::finishDay() {
    const std::optional<DailyReport> report = current();
    if (!report) return;
    last_ = report;
    const std::string directory = sources_.directory ? sources_.directory() : std::string();
    const DailyReportFiles::Result written = DailyReportFiles::write(*report, directory);
    if (written.error != 0) {
        log_.addlogfile("Error: daily report not written: " + written.textPath + ": " +
                        (written.error == ELOOP ? std::string("a symbolic link stands in its place, which is not followed")
                                                : std::string(std::strerror(written.error))),
                        recording::Severity::Error);
    }
    log_.addlogfile(DailyReportText::logLine(*report, written.textPath));
}

}  // namespace zuva::products
