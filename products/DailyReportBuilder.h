#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/SecondListener.h"
#include "acquisition/StreamCounters.h"
#include "products/DailyReport.h"
#include "products/DayCounters.h"
#include "recording/LogSink.h"

namespace zuva::products {

// Gathers the daily report while the logger records. Each completed second counts
// for its UTC day by the instrument's clock (DayCounters); when a second of another
// date arrives, the day held is reported: written as text and JSON into the output
// directory and summed up in one log line. The counts are kept in a state file
// (DayCountersFile) after every change, so that a restart, also after a kill, goes
// on with the day's counts, and a day that ended while the program was not running
// is reported with the first second of a later day.
//
// Frame errors are the growth of the stream's counters; port losses, write-backlog
// events and clock offsets are told to it as they happen. The clock offsets measured
// since the program started give the median and the extreme.
class DailyReportBuilder final : public acquisition::SecondListener {
public:
    struct Sources {
        std::function<acquisition::StreamCounters()> counters;  // running counts since start
        std::function<std::optional<double>()> diskDaysLeft;
        std::function<std::string()> directory;                  // where the report goes
        std::string stateFile;                                   // "": the counts live in memory only
        double clockLimit = 1.0;                                 // seconds, for the report
    };

    DailyReportBuilder(recording::LogSink& log, Sources sources);

    void secondCompleted(const acquisition::CompletedSecond& second) override;
    void portLost();
    void backlogStarted();
    // A measured clock offset, and whether the offset is beyond its limit now.
    void clockOffset(double seconds, bool exceeded = false);

    // The counters of the day under way (nullopt before its first second).
    const std::optional<DayCounters>& counts() const { return day_; }
    // The report of the day under way so far, ending at periodEnd; nullopt before
    // the first second.
    std::optional<DailyReport> current(int periodEnd = 86399) const;
    // The last day reported.
    const std::optional<DailyReport>& lastReport() const { return last_; }

private:
    void finishDay();
    void save();

    recording::LogSink& log_;
    Sources sources_;
    std::optional<DayCounters> day_;
    std::uint64_t seenFrameErrors_ = 0;
    std::uint64_t pendingPortLosses_ = 0;  // lost before the day's first second
    std::vector<double> offsets_;
    std::optional<DailyReport> last_;
    bool saveFailing_ = false;
};

}  // namespace zuva::products
