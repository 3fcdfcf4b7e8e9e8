#pragma once

// An archive made by the collector's own day-file writer in a fresh folder, for the
// tests of the archive's reader and of zuva-web.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "archive/DayFile.h"
#include "network/NetworkTempDir.h"
#include "products/IagaFormat.h"
#include "recording/UtcCalendar.h"

namespace zuva::web::testing {

using network::testing::NetworkTempDir;
using network::testing::readText;

// 2026-03-14T00:00:00Z, a Saturday.
constexpr std::int64_t kDay = 1773446400;

inline products::IagaHeader stationHeader(const std::string& code, products::Interval interval,
                                          const std::string& dataType = "variation") {
    products::IagaHeader h;
    h.iagaCode = code;
    h.source = "Zuva Geophysical Institute";
    h.stationName = code == "ABC" ? "Alpha Base" : "Station " + code;
    h.latitude = "48.117";
    h.longitude = "348.250";
    h.elevation = "545";
    h.intervalType = products::IagaFormat::intervalTypeText(interval);
    h.dataType = dataType;
    return h;
}

// A smooth field with a few decimals, different per component.
inline products::FieldValue fieldAt(std::int64_t t) {
    const double s = static_cast<double>(t % 86400);
    return {t, 20894.1 + 12.5 * std::sin(s / 900.0), -512.37 + 3.25 * std::cos(s / 600.0), 43712.8 + 0.01 * (s / 60.0)};
}

class WebTestArchive {
public:
    std::string root() const { return dir_.path().string(); }

    // Writes the values of [from, to) at the interval's step through the collector's
    // day-file writer; `skip` leaves a time out (a gap the writer fills with 99999.00).
    void write(const std::string& code, products::Interval interval, std::int64_t from, std::int64_t to,
               const std::function<bool(std::int64_t)>& skip = {}, char letter = 'v',
               const std::string& dataType = "variation") {
        const std::string folder = root() + "/" + lower(code);
        ::mkdir(folder.c_str(), 0755);
        const std::int64_t step = products::IagaFormat::step(interval);
        for (std::int64_t day = recording::UtcCalendar::dayStart(from); day < to; day += 86400) {
            const std::string name = products::IagaFormat::fileName(lower(code), day, letter, interval);
            const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            archive::DayFile file(dirFd, name, folder + "/" + name, stationHeader(code, interval, dataType),
                                  interval, day);
            ::close(dirFd);
            for (std::int64_t t = std::max(from, day); t < std::min(to, day + 86400); t += step) {
                if (skip && skip(t)) continue;
                products::FieldValue v = fieldAt(t);
                if (letter != 'v') v.x += 1000;  // another data type holds other values
                file.put(v);
            }
        }
    }
    // The same files composed in memory from the products' IAGA-2002 header and record
    // format and written at once (a test shows them equal to the writer's): for days of
    // one-second data, which the writer would take a value at a time.
    void writeFast(const std::string& code, products::Interval interval, std::int64_t from, std::int64_t to,
                   const std::function<bool(std::int64_t)>& skip = {}) {
        const std::string folder = root() + "/" + lower(code);
        ::mkdir(folder.c_str(), 0755);
        const std::int64_t step = products::IagaFormat::step(interval);
        const double nan = std::nan("");
        for (std::int64_t day = recording::UtcCalendar::dayStart(from); day < to; day += 86400) {
            std::string text = products::IagaFormat::headerText(stationHeader(code, interval));
            const std::int64_t end = std::min(to, day + 86400);
            std::size_t written = text.size();
            for (std::int64_t t = day; t < end; t += step) {
                const bool missing = t < from || (skip && skip(t));
                text += products::IagaFormat::dataRecord(missing ? products::FieldValue{t, nan, nan, nan} : fieldAt(t));
                if (!missing) written = text.size();
            }
            // The day ends at its last value, as the writer's does.
            text.resize(written);
            std::ofstream(path(code, day, interval), std::ios::binary | std::ios::trunc) << text;
        }
    }
    std::string path(const std::string& code, std::int64_t day, products::Interval interval, char letter = 'v') const {
        return root() + "/" + lower(code) + "/" + products::IagaFormat::fileName(lower(code), day, letter, interval);
    }
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

private:
    NetworkTempDir dir_;
};

// The header of a day file (up to and with the column header line) and its records.
inline std::string headerOf(const std::string& file) {
    const auto column = file.find("\nDATE ");
    return file.substr(0, file.find('\n', column + 1) + 1);
}
inline std::string recordsOf(const std::string& file, std::size_t from, std::size_t count) {
    return file.substr(headerOf(file).size() + from * 71, count * 71);
}

}  // namespace zuva::web::testing
