#pragma once

#include <functional>
#include <memory>
#include <string>

#include "products/CompletedSecondFeed.h"
#include "products/FilterChain.h"
#include "products/IagaDayWriter.h"
#include "products/ImagCdfDayFiles.h"
#include "products/IagaStationHeader.h"
#include "recording/FileSystem.h"
#include "recording/LogSink.h"
#include "settings/StationSettings.h"

namespace zuva::products {

// The data products of the running recorder, built from the station settings: the
// filter chain fed with the completed seconds (when an IAGA code is set, so that a
// publisher can listen to it), and the IAGA-2002 day files in the output directory
// (when IagaOutput is "Yes" as well), and the ImagCDF day files (when ImagCdfOutput is
// "Yes"): written at the end of each UTC day (on a worker thread, so that the seconds
// keep coming meanwhile) and, for the day so far, by finish() at shut-down. The day files are begun with the first value, so that their header
// carries the position the instrument reported by then.
//
// At the first second the filters are begun from the data files in the output
// directory (FilterPriming), so that a restart loses no value the files can give; at
// the end the values still in the filters are not handed out, as they are not final:
// the next start makes them from the data files.
class IagaProducts {
public:
    struct Services {
        recording::FileSystem& fs;
        recording::LogSink& log;
        std::function<PositionTexts()> position;  // the last position reply's texts
        std::function<std::int64_t()> now = nullptr;  // POSIX seconds; empty: the system clock
    };

    IagaProducts(const Services& services, const settings::StationSettings& station);
    // Writes what waits (finish() unless it ran).
    ~IagaProducts();
    IagaProducts(const IagaProducts&) = delete;
    IagaProducts& operator=(const IagaProducts&) = delete;

    // The listener to add to the stream of completed seconds, or null when no IAGA
    // code is set.
    acquisition::SecondListener* listener() { return active_ ? &feed_ : nullptr; }
    // Where other consumers (the publisher) add themselves.
    FilterChain& chain() { return chain_; }
    bool writesFiles() const { return files_ != nullptr; }
    bool writesImagCdf() const { return imagCdf_ != nullptr; }
    // The data files' output directory; files begun from now on go there.
    void setOutputDirectory(const std::string& directory);
    // Tries again to write values that wait (a timer may call it between seconds).
    void retry();
    // Logs what came of the ImagCDF files written in the background and hands over the
    // days that wait (the program's timer calls it about once a second, also between
    // runs, when no value comes to do it).
    void poll();
    // The end of the program: writes the ImagCDF files of the day so far and what
    // waits, waiting for them within the shut-down's time, and the IAGA-2002 records
    // that wait. Once; later calls do nothing.
    void finish();

private:
    class LazyFiles;

    Services services_;
    settings::StationSettings station_;
    bool active_;
    FilterChain chain_;
    CompletedSecondFeed feed_;
    std::unique_ptr<LazyFiles> files_;
    std::string directory_;
    std::unique_ptr<ImagCdfDayFiles> imagCdf_;
    bool finished_ = false;
};

}  // namespace zuva::products
