#include "products/ImagCdfDayFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    : services_(services), station_(station), directory_(std::move(directory)), leaps_(leaps) {}

std::string ImagCdfDayFiles::pathOf(std::int64_t day, Interval interval) const {
    const std::string name = ImagCdfFormat::fileName(station_.iagaCode, day, interval,
                                                     ImagCdfFormat::publicationLevel(station_.dataType));
    return directory_.empty() ? name : directory_ + "/" + name;
}

std::size_t ImagCdfDayFiles::waitingDays() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < days_.size(); ++i) ++n;
    return n;
}

ImagCdfDayFiles::Day& ImagCdfDayFiles::dayOf(std::int64_t day) {
    for (Day& d : days_)
        if (d.day == day) return d;
    // Another day begins (a later one: the current one is complete): the current one goes out.
    if (!days_.empty()) {
        Day& done = days_.back();
        done.failing = false;
        write(done);
    }
    Day d;
    d.day = day;
    d.seconds = emptyDay(day, 1);
    d.minutes = emptyDay(day, 60);
    days_.push_back(std::move(d));
    mergeEarlier(days_.back());
    while (days_.size() > kMaxWaitingDays + 1) {
        services_.log.addlogfile("ImagCDF file " + pathOf(days_.front().day, Interval::Second) +
                                 " is given up: it could not be written and too many days wait",
                                 recording::Severity::Error);
        days_.pop_front();
    }
    // Days written are dropped; only those that failed stay before the current one.
    for (auto it = days_.begin(); it != days_.end() && &*it != &days_.back();) {
        if (!it->failing) it = days_.erase(it);
        else ++it;
    }
    return days_.back();
}

void ImagCdfDayFiles::mergeEarlier(Day& d) {
    for (const Interval interval : {Interval::Second, Interval::Minute}) {
        const std::string path = pathOf(d.day, interval);
        if (!recording::pathExists(path)) continue;
        std::string why;
        try {
            const ImagCdfDay earlier = ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(path), leaps_);
            if (earlier.iagaCode != station_.iagaCode) why = "its IAGA code is " + earlier.iagaCode;
            else if (earlier.interval != interval || earlier.day != d.day) why = "it holds another interval or day";
            else if (earlier.elements != elementsOf(station_)) why = "its elements are " + earlier.elements;
            else {
                auto& values = interval == Interval::Second ? d.seconds : d.minutes;
                for (std::size_t k = 0; k < values.size(); ++k) {
                    values[k].x = earlier.values[0][k];
                    values[k].y = earlier.values[1][k];
                    values[k].z = earlier.values[2][k];
                }
                d.merged = true;
                services_.log.addlogfile("ImagCDF file " + path + " continued with the values it holds");
                continue;
            }
        } catch (const std::exception& e) {
            why = std::string("it is not ImagCDF (") + e.what() + ")";
        }
        std::string aside = path + ".old";
        for (int n = 2; recording::pathExists(aside); ++n) aside = path + ".old" + std::to_string(n);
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
    const std::int64_t step = IagaFormat::step(interval);
    if (value.time % step != 0) return;
    Day& d = dayOf(recording::UtcCalendar::dayStart(value.time));
    auto& values = interval == Interval::Second ? d.seconds : d.minutes;
    const std::size_t k = static_cast<std::size_t>((value.time - d.day) / step);
    // A value of this run replaces an earlier run's only where it has one.
    FieldValue& slot = values[k];
    if (std::isfinite(value.x) || !d.merged) slot.x = value.x;
    if (std::isfinite(value.y) || !d.merged) slot.y = value.y;
    if (std::isfinite(value.z) || !d.merged) slot.z = value.z;
    // Days that wait are tried again with every minute.
    if (interval == Interval::Minute) {
        for (Day& w : days_)
            if (&w != &days_.back() && w.failing) write(w);
        for (auto it = days_.begin(); it != days_.end() && &*it != &days_.back();) {
            if (!it->failing) it = days_.erase(it);
            else ++it;
        }
    }
}

void ImagCdfDayFiles::flush() {
    for (Day& d : days_) write(d);
}

ImagCdfDay ImagCdfDayFiles::content(const Day& d, Interval interval) const {
    const PositionTexts position = services_.position ? services_.position() : PositionTexts{};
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
    day.metadata = ImagCdfFormat::metadataFrom(h, services_.now ? services_.now() : 0);
    day.metadata.termsOfUse = station_.termsOfUse;
    return day;
}

bool ImagCdfDayFiles::write(Day& d) {
    for (const Interval interval : {Interval::Second, Interval::Minute}) {
        const std::string path = pathOf(d.day, interval);
        int error = 0;
        std::string why;
        try {
            const std::string bytes = cdf::CdfWriter::bytes(ImagCdfFormat::toCdf(content(d, interval), leaps_),
                                                            station_.imagCdfGzip ? cdf::CdfWriter::Compression::GzipFile
                                                                                 : cdf::CdfWriter::Compression::None);
            error = settings::AtomicFileWriter::replace(path, bytes);
            if (error != 0) why = std::strerror(error);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!why.empty()) {
            if (!d.failing)
                services_.log.addlogfile("ImagCDF file " + path + ": cannot be written (" + why +
                                         "); the day's values are kept and tried again",
                                         recording::Severity::Error);
            d.failing = true;
            return false;
        }
    }
    if (d.failing) services_.log.addlogfile("ImagCDF files of " + pathOf(d.day, Interval::Second) + " written again");
    d.failing = false;
    return true;
}

}  // namespace zuva::products
