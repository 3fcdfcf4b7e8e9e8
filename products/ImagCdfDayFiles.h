#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "products/FieldValueListener.h"
#include "products/ImagCdfDay.h"
#include "products/IagaStationHeader.h"
#include "products/cdf/LeapSecondTable.h"
#include "recording/LogSink.h"
#include "settings/StationSettings.h"

namespace zuva::products {

// The running recorder's ImagCDF day files: keeps the one-second and one-minute values
// of the current UTC day and writes the day's two files ("abc_20260314_pt1s_1.cdf",
// "..._pt1m_1.cdf") when the first value of a later day comes, and at flush() (the end
// of a run) with the day so far; always the whole day, FILLVAL where nothing came (yet).
// Each file is replaced whole through a temporary file and a rename, so a reader never
// sees half a file.
//
// A file of the day already there (an earlier run of the same day) gives the values
// this run has not; one that does not fit (another station or interval, not ImagCDF)
// is moved aside to "<name>.old" with a log line. A day whose files cannot be written
// is kept and tried again with every later minute, reporting the failure once; at most
// kMaxWaitingDays days wait, the oldest is given up beyond that with a log line.
class ImagCdfDayFiles final : public FieldValueListener {
public:
    struct Services {
        recording::LogSink& log;
        std::function<PositionTexts()> position;  // for the header's position when the settings have none
        std::function<std::int64_t()> now;        // POSIX seconds, the PublicationDate
    };
    static constexpr std::size_t kMaxWaitingDays = 3;

    ImagCdfDayFiles(const Services& services, const settings::StationSettings& station, std::string directory,
                    const cdf::LeapSecondTable& leaps);

    void valueReady(Interval interval, const FieldValue& value) override;
    // Writes the current day's files with what it holds so far, and whatever waits.
    void flush();
    void setDirectory(const std::string& directory) { directory_ = directory; }
    // Days whose files wait to be written.
    std::size_t waitingDays() const;
    // The path a day's file of an interval goes to.
    std::string pathOf(std::int64_t day, Interval interval) const;

private:
    struct Day {
        std::int64_t day = 0;
        std::vector<FieldValue> seconds;  // 86400
        std::vector<FieldValue> minutes;  // 1440
        bool merged = false;              // an earlier run's file was taken in
        bool failing = false;
    };

    Day& dayOf(std::int64_t day);
    void mergeEarlier(Day& d);
    bool write(Day& d);
    ImagCdfDay content(const Day& d, Interval interval) const;

    Services services_;
    settings::StationSettings station_;
    std::string directory_;
    const cdf::LeapSecondTable& leaps_;
    std::deque<Day> days_;  // the current day last; before it days that wait
};

}  // namespace zuva::products
