#include "network/ArchiveImagCdf.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfWriter.h"
#include "recording/PosixFile.h"
#include "recording/UtcCalendar.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::network {

ArchiveImagCdf::ArchiveImagCdf(std::string outDirectory, Log log, std::function<std::int64_t()> now, bool gzip)
    : out_(std::move(outDirectory)), log_(std::move(log)), now_(std::move(now)), gzip_(gzip) {
    std::string warning;
    leaps_ = products::cdf::LeapSecondTable::load(products::cdf::LeapSecondTable::kSystemList, now_(), warning);
    if (!warning.empty()) log_(warning);
}

void ArchiveImagCdf::written(const std::string& code, products::Interval interval, std::int64_t time) {
    const std::int64_t day = recording::UtcCalendar::dayStart(time);
    auto [it, first] = newestDay_.try_emplace({code, interval}, day);
    if (first) {
        // The first value since the collector started: the day before may have ended
        // while it was away; its file is made when the archive has more than it holds.
        if (stale(code, interval, day - 86400)) writeDay(code, interval, day - 86400);
        return;
    }
    if (day > it->second) {
        const std::int64_t ended = it->second;
        it->second = day;
        changed_.erase({code, interval, ended});
        writeDay(code, interval, ended);
    } else if (day < it->second) {
        changed_[{code, interval, day}] = now_();
    }
}

bool ArchiveImagCdf::stale(const std::string& code, products::Interval interval, std::int64_t day) const {
    const std::string dir = out_ + "/" + code + "/";
    const char letters[] = {'v', 'p', 'q', 'd'};
    for (int level = 1; level <= 4; ++level) {
        struct stat iaga {}, cdf {};
        const std::string iagaPath = dir + products::IagaFormat::fileName(code, day, letters[level - 1], interval);
        if (::stat(iagaPath.c_str(), &iaga) != 0) continue;
        const std::string cdfPath = dir + products::ImagCdfFormat::fileName(code, day, interval, level);
        if (::stat(cdfPath.c_str(), &cdf) != 0 || cdf.st_mtim.tv_sec < iaga.st_mtim.tv_sec ||
            (cdf.st_mtim.tv_sec == iaga.st_mtim.tv_sec && cdf.st_mtim.tv_nsec < iaga.st_mtim.tv_nsec))
            return true;
    }
    return false;
}

void ArchiveImagCdf::poll() {
    const std::int64_t now = now_();
    for (auto it = changed_.begin(); it != changed_.end();) {
        if (now - it->second < kSettle) {
            ++it;
            continue;
        }
        const auto [code, interval, day] = it->first;
        it = changed_.erase(it);
        writeDay(code, interval, day);
    }
}

void ArchiveImagCdf::finish() {
    while (!changed_.empty()) {
        const auto [code, interval, day] = changed_.begin()->first;
        changed_.erase(changed_.begin());
        writeDay(code, interval, day);
    }
}

void ArchiveImagCdf::writeDay(const std::string& code, products::Interval interval, std::int64_t day) {
    // The archive keeps a file for each publication level the station sent.
    for (const char letter : {'v', 'p', 'q', 'd'}) {
        const std::string dir = out_ + "/" + code + "/";
        const std::string iaga = dir + products::IagaFormat::fileName(code, day, letter, interval);
        if (!recording::pathExists(iaga)) continue;
        std::string target = dir + "?";
        try {
            const products::IagaFile file = products::IagaFileReader::readFile(iaga);
            products::ImagCdfDay d;
            d.iagaCode = file.header.iagaCode;
            d.interval = interval;
            d.day = day;
            d.metadata = products::ImagCdfFormat::metadataFrom(file.header, now_());
            const std::int64_t step = products::IagaFormat::step(interval);
            const std::size_t samples = static_cast<std::size_t>(86400 / step);
            const auto names = file.header.elements();
            for (std::size_t c = 0; c < 4; ++c) {
                if (file.notRecorded[c] || names[c].size() != 1) continue;
                d.elements += names[c];
                d.values.emplace_back(samples, NAN);
            }
            for (std::size_t k = 0; k < file.records.size(); ++k) {
                const products::FieldValue& v = file.records[k];
                if (v.time < day || v.time >= day + 86400) continue;
                const std::size_t at = static_cast<std::size_t>((v.time - day) / step);
                const double column[4] = {v.x, v.y, v.z, file.fourth[k]};
                std::size_t series = 0;
                for (std::size_t c = 0; c < 4; ++c) {
                    if (file.notRecorded[c] || names[c].size() != 1) continue;
                    d.values[series++][at] = column[c];
                }
            }
            target = dir + products::ImagCdfFormat::fileName(code, day, interval, d.metadata.publicationLevel);
            const std::string bytes = products::cdf::CdfWriter::bytes(
                products::ImagCdfFormat::toCdf(d, leaps_),
                gzip_ ? products::cdf::CdfWriter::Compression::GzipFile : products::cdf::CdfWriter::Compression::None);
            if (const int error = settings::AtomicFileWriter::replace(target, bytes); error != 0)
                throw std::runtime_error(std::strerror(error));
            ++filesWritten_;
        } catch (const std::exception& e) {
            log_("ImagCDF file for " + iaga + " not written: " + e.what());
        }
    }
}

}  // namespace zuva::network
