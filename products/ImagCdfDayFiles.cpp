/*
 * Collects one-second and one-minute field values per UTC day and writes each day as two ImagCDF
 * files on a background writer. days_ is kept in time order, and its last entry is the day still
 * being filled. Earlier entries stay until their files are written or are given up. valueReady,
 * poll and flush hand dirty days to the writer as jobs. A job's outcome returns as a callback to
 * written, collected by writer_.deliver() at the start of each of these calls. When a day is first
 * taken up, an existing file of it is read back and merged, or moved aside if it does not fit.
 */
#include "products/ImagCdfDayFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "products/IagaFormat.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/CdfWriter.h"
#include "recording/PosixFile.h"
#include "recording/UtcCalendar.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::products {

namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Slots for every step of the day, stamped day + i*step with NaN values: 86400 slots for step 1
// and 1440 for step 60.
std::vector<FieldValue> emptyDay(std::int64_t day, std::int64_t step) {
    std::vector<FieldValue> v(static_cast<std::size_t>(kDaySeconds / step));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = {day + static_cast<std::int64_t>(i) * step, NAN, NAN, NAN};
    return v;
}

// The data files' Bx, By, Bz are X, Y, Z, as in the station's IAGA-2002 files and its
// published values; Orientation goes into VectorSensOrient.
std::string elementsOf(const settings::StationSettings&) { return "XYZ"; }

}  // namespace

ImagCdfDayFiles::ImagCdfDayFiles(const Services& services, const settings::StationSettings& station,
                                 std::string directory, const cdf::LeapSecondTable& leaps)
    : services_(services),
      station_(station),
      directory_(std::move(directory)),
      leaps_(leaps),
      // Every day held can have its one job waiting; the bound on the days bounds the queue.
      writer_(kMaxWaitingDays + 2) {
    // Without a replace service, files are written through AtomicFileWriter.
    if (!services_.replace)
        services_.replace = [](const std::string& path, std::string_view bytes) {
            return settings::AtomicFileWriter::replace(path, bytes);
        };
}

// The file name depends on the IAGA code, day, interval and the publication level derived from
// dataType. It is joined to the directory unless the directory is empty.
std::string ImagCdfDayFiles::pathOf(std::int64_t day, Interval interval) const {
    const std::string name = ImagCdfFormat::fileName(station_.iagaCode, day, interval,
                                                     ImagCdfFormat::publicationLevel(station_.dataType));
    return directory_.empty() ? name : directory_ + "/" + name;
}

// The last day is the current one, so it does not count as waiting.
std::size_t ImagCdfDayFiles::waitingDays() const { return days_.empty() ? 0 : days_.size() - 1; }

ImagCdfDayFiles::Day* ImagCdfDayFiles::find(std::int64_t day) {
    for (Day& d : days_)
        if (d.day == day) return &d;
    return nullptr;
}

// A new day starts all NaN and is inserted before the first later day, keeping days_ sorted.
// mergeEarlier may then fill it from existing files.
ImagCdfDayFiles::Day& ImagCdfDayFiles::dayOf(std::int64_t day) {
    if (Day* d = find(day)) return *d;
    Day d;
    d.day = day;
    d.seconds = emptyDay(day, 1);
    d.minutes = emptyDay(day, 60);
    // In order of time: a value of a day already written and dropped (one that trails
    // its day's end by more than the write took) takes the day up again from its file.
    auto at = days_.begin();
    while (at != days_.end() && at->day < day) ++at;
    Day& added = *days_.insert(at, std::move(d));
    mergeEarlier(added);
    return added;
}

void ImagCdfDayFiles::mergeEarlier(Day& d) {
    for (const Interval interval : {Interval::Second, Interval::Minute}) {
        const std::string path = pathOf(d.day, interval);
        if (!recording::pathExists(path)) continue;
        std::string why;
        try {
            const ImagCdfDay earlier = ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(path), leaps_);
            // Only a file of the same code, interval, day and element letters is merged. Anything
            // else, or a file that cannot be read, is moved aside.
            if (earlier.iagaCode != station_.iagaCode) why = "its IAGA code is " + earlier.iagaCode;
            else if (earlier.interval != interval || earlier.day != d.day) why = "it holds another interval or day";
            else if (earlier.elements != elementsOf(station_)) why = "its elements are " + earlier.elements;
            else {
                auto& values = interval == Interval::Second ? d.seconds : d.minutes;
                // Every slot is copied, NaN included, so the file's gaps stay gaps until this run
                // fills them.
                for (std::size_t k = 0; k < values.size(); ++k) {
                    values[k].x = earlier.values[0][k];
                    values[k].y = earlier.values[1][k];
                    values[k].z = earlier.values[2][k];
                }
                // merged makes valueReady keep the file's value where the new one is NaN.
                d.merged = true;
                services_.log.addlogfile("ImagCDF file " + path + " continued with the values it holds");
                continue;
            }
        } catch (const std::exception& e) {
            why = std::string("it is not ImagCDF (") + e.what() + ")";
        }
        // Picks the first free name: path.old, then path.old2, path.old3 and so on.
        std::string aside = path + ".old";
        for (int n = 2; recording::pathExists(aside); ++n) aside = path + ".old" + std::to_string(n);
        // If the rename fails the file stays where it is, and the next write of this day replaces
        // it.
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            services_.log.addlogfile("ImagCDF file " + path + " does not fit this station's data (" + why + "); moved to " + aside,
                                     recording::Severity::Warning);
        else
            services_.log.addlogfile("ImagCDF file " + path + " does not fit this station's data (" + why +
                                     ") and cannot be moved aside (" + std::strerror(errno) + "); it will be replaced",
                                     recording::Severity::Error);
    }
}

void ImagCdfDayFiles::valueReady(Interval interval, const FieldValue& value) {
    // Completed writes are applied first, so their flags are current before new values arrive.
    writer_.deliver();
    const std::int64_t step = IagaFormat::step(interval);
    // Values off the interval grid are dropped: with step 60, day+3725 s is dropped, and day+3720
    // s goes to slot k = 62.
    if (value.time % step != 0) return;
    Day& d = dayOf(recording::UtcCalendar::dayStart(value.time));
    auto& values = interval == Interval::Second ? d.seconds : d.minutes;
    const std::size_t k = static_cast<std::size_t>((value.time - d.day) / step);
    // A value of this run replaces an earlier run's only where it has one.
    FieldValue& slot = values[k];
    // On a merged day a NaN from this run leaves the earlier file's value. On an unmerged day the
    // NaN is stored as it stands.
    if (std::isfinite(value.x) || !d.merged) slot.x = value.x;
    if (std::isfinite(value.y) || !d.merged) slot.y = value.y;
    if (std::isfinite(value.z) || !d.merged) slot.z = value.z;
    d.dirty = true;
    // The days before the current one have ended: out they go. Days that failed are
    // tried again with every minute.
    handOver(interval == Interval::Minute, false);
    tidy();
}

void ImagCdfDayFiles::poll() {
    writer_.deliver();
    handOver(false, false);
    tidy();
}

bool ImagCdfDayFiles::waitForWrites(std::chrono::milliseconds limit) { return writer_.wait(limit); }

void ImagCdfDayFiles::flush(std::chrono::milliseconds limit) {
    writer_.deliver();
    // Failing days are retried, and the current day is included so its partial data is written
    // too.
    handOver(true, true);
    const bool all = writer_.finish(limit);
    for (const Day& d : days_) {
        // Any day still writing, failing or dirty after finish was not written, and is logged with
        // how to rebuild it.
        if (!d.writing && !d.failing && !d.dirty) continue;
        services_.log.addlogfile(
            "ImagCDF files of " + pathOf(d.day, Interval::Second) + ": not all written before the program ended (" +
                (all ? "they could not be written" : "still being written when the shut-down could wait no longer") +
                "); make them from the day's data files with zuva-file imagcdf",
            recording::Severity::Error);
    }
}

void ImagCdfDayFiles::handOver(bool retry, bool current) {
    for (std::size_t i = 0; i < days_.size(); ++i) {
        Day& d = days_[i];
        // The last day is the one being filled and is left out unless current is set.
        if (i + 1 == days_.size() && !current) break;
        // Days already in flight, days without new values, and failing days when retry is false
        // are skipped.
        if (d.writing || !d.dirty || (d.failing && !retry)) continue;
        // Refused when the queue is full: the day stays dirty and goes with a later call.
        if (!submit(d)) break;
    }
}

bool ImagCdfDayFiles::submit(Day& d) {
    struct Batch {
        std::int64_t day = 0;
        std::vector<std::pair<std::string, ImagCdfDay>> files;
    };
    // What the files say is taken here, on the owner's thread (the position comes
    // from the decoder); the worker only encodes and writes.
    auto batch = std::make_shared<Batch>();
    batch->day = d.day;
    for (const Interval interval : {Interval::Second, Interval::Minute})
        batch->files.emplace_back(pathOf(d.day, interval), content(d, interval));
    const cdf::CdfWriter::Compression compression =
        station_.imagCdfGzip ? cdf::CdfWriter::Compression::GzipFile : cdf::CdfWriter::Compression::None;
    // The job checks stopping before and after encoding each file and stops at the first failure.
    // If the seconds file fails, the minutes file is not attempted, and only the first failed path
    // is reported.
    const bool taken = writer_.submit([this, batch, compression, replace = services_.replace,
                                       leaps = &leaps_](const std::atomic<bool>& stopping) {
        std::string failed;
        std::string why;
        for (const auto& [path, content] : batch->files) {
            if (stopping) {
                failed = path;
                why = "the program ended first";
                break;
            }
            try {
                const std::string bytes = cdf::CdfWriter::bytes(ImagCdfFormat::toCdf(content, *leaps), compression);
                if (stopping) {
                    failed = path;
                    why = "the program ended first";
                    break;
                }
                if (const int error = replace(path, bytes); error != 0) {
                    failed = path;
                    why = std::generic_category().message(error);
                    break;
                }
            } catch (const std::exception& e) {
                failed = path;
                why = e.what();
                break;
            }
        }
        // The callback runs written with the day and the failed path; the path is empty when both
        // files were written.
        return recording::BackgroundWriter::Result(
            [this, day = batch->day, failed, why] { written(day, failed, why); });
    });
    // A refused job leaves the day dirty and not writing, so a later hand-over tries again.
    if (!taken) return false;
    d.writing = true;
    // dirty is cleared at hand-over. Values arriving during the write set it again, so another
    // write follows.
    d.dirty = false;
    return true;
}

void ImagCdfDayFiles::written(std::int64_t day, const std::string& failedPath, const std::string& why) {
    Day* d = find(day);
    if (d == nullptr) return;  // given up meanwhile, with its own line
    d->writing = false;
    if (failedPath.empty()) {
        // Recovery is logged only after a failure, and a failure only when the day was not already
        // failing, which keeps retries from repeating the line.
        if (d->failing) services_.log.addlogfile("ImagCDF files of " + pathOf(d->day, Interval::Second) + " written again");
        d->failing = false;
    } else {
        if (!d->failing)
            services_.log.addlogfile("ImagCDF file " + failedPath + ": cannot be written (" + why +
                                         "); the day's values are kept and tried again",
                                     recording::Severity::Error);
        d->failing = true;
        // dirty is set again so that the next retrying hand-over resubmits the day.
        d->dirty = true;
    }
    tidy();
}

void ImagCdfDayFiles::tidy() {
    // With fewer than two days there is only the current day, or none.
    if (days_.size() < 2) return;
    // Ended days whose files are written are done.
    for (auto it = days_.begin(); std::next(it) != days_.end();) {
        if (!it->dirty && !it->writing && !it->failing) it = days_.erase(it);
        else ++it;
    }
    // Once more than kMaxWaitingDays ended days wait, the oldest that is not being written is
    // dropped with an error. This keeps days_ and the writer queue bounded.
    while (days_.size() > kMaxWaitingDays + 1) {
        auto oldest = days_.begin();
        while (std::next(oldest) != days_.end() && oldest->writing) ++oldest;
        if (std::next(oldest) == days_.end()) break;  // all being written: their answers come first
        services_.log.addlogfile("ImagCDF file " + pathOf(oldest->day, Interval::Second) +
                                     " is given up: it could not be written and too many days wait",
                                 recording::Severity::Error);
        days_.erase(oldest);
    }
}

ImagCdfDay ImagCdfDayFiles::content(const Day& d, Interval interval) const {
    // The position texts are fetched for each write. Without a provider they are empty, so the
    // header position comes from the settings alone.
    const PositionTexts position = services_.position ? services_.position() : PositionTexts{};
    // The recorded rate is passed as 0, so the one-second comment uses the generic wording.
    const IagaHeader h = IagaStationHeader::make(station_, position, interval, 0);
    ImagCdfDay day;
    day.iagaCode = station_.iagaCode;
    day.interval = interval;
    day.day = d.day;
    day.elements = elementsOf(station_);
    const auto& values = interval == Interval::Second ? d.seconds : d.minutes;
    day.values.assign(3, std::vector<double>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) {
        day.values[0][k] = values[k].x;
        day.values[1][k] = values[k].y;
        day.values[2][k] = values[k].z;
    }
    // The publication date is 0 when no clock service is given.
    day.metadata = ImagCdfFormat::metadataFrom(h, services_.now ? services_.now() : 0);
    day.metadata.termsOfUse = station_.termsOfUse;
    return day;
}

}  // namespace zuva::products
