#include "network/ArchiveImagCdf.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>
#include <stdexcept>

#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfWriter.h"
#include "recording/PosixFile.h"
#include "recording/UtcCalendar.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::network {

namespace {

constexpr std::size_t kQueued = 8;

struct Outcome {
    std::uint64_t files = 0;
    std::vector<std::string> lines;
};

// The ImagCDF files of one day of one station and interval, one for each publication
// level the archive holds an IAGA-2002 file of. Runs on the worker thread: it touches
// nothing but the files and what it was given.
Outcome makeFiles(const std::string& out, const std::string& code, products::Interval interval, std::int64_t day,
                  std::int64_t now, bool gzip, const products::cdf::LeapSecondTable& leaps,
                  const ArchiveImagCdf::Replace& replace, const std::atomic<bool>& stopping) {
    Outcome outcome;
    // The archive keeps a file for each publication level the station sent.
    for (const char letter : {'v', 'p', 'q', 'd'}) {
        const std::string dir = out + "/" + code + "/";
        const std::string iaga = dir + products::IagaFormat::fileName(code, day, letter, interval);
        if (!recording::pathExists(iaga)) continue;
        if (stopping) {
            outcome.lines.push_back("ImagCDF file for " + iaga + " not written: the collector stopped first");
            continue;
        }
        try {
            const products::IagaFile file = products::IagaFileReader::readFile(iaga);
            products::ImagCdfDay d;
            d.iagaCode = file.header.iagaCode;
            d.interval = interval;
            d.day = day;
            d.metadata = products::ImagCdfFormat::metadataFrom(file.header, now);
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
            const std::string target =
                dir + products::ImagCdfFormat::fileName(code, day, interval, d.metadata.publicationLevel);
            const std::string bytes = products::cdf::CdfWriter::bytes(
                products::ImagCdfFormat::toCdf(d, leaps),
                gzip ? products::cdf::CdfWriter::Compression::GzipFile : products::cdf::CdfWriter::Compression::None);
            if (const int error = replace(target, bytes); error != 0)
                throw std::runtime_error(std::generic_category().message(error));
            ++outcome.files;
        } catch (const std::exception& e) {
            outcome.lines.push_back("ImagCDF file for " + iaga + " not written: " + e.what());
        }
    }
    return outcome;
}

}  // namespace

ArchiveImagCdf::ArchiveImagCdf(std::string outDirectory, Log log, std::function<std::int64_t()> now, bool gzip,
                               Replace replace)
    : out_(std::move(outDirectory)),
      log_(std::move(log)),
      now_(std::move(now)),
      gzip_(gzip),
      replace_(std::move(replace)),
      writer_(kQueued) {
    if (!replace_)
        replace_ = [](const std::string& path, std::string_view bytes) {
            return settings::AtomicFileWriter::replace(path, bytes);
        };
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
    writer_.deliver();
    const std::int64_t now = now_();
    for (auto it = changed_.begin(); it != changed_.end();) {
        if (now - it->second < kSettle) {
            ++it;
            continue;
        }
        due_.insert(it->first);
        it = changed_.erase(it);
    }
    handOver();
}

void ArchiveImagCdf::finish(std::chrono::milliseconds limit) {
    for (const auto& [key, when] : changed_) due_.insert(key);
    changed_.clear();
    waitForFiles(limit);
    writer_.finish(std::chrono::milliseconds(0));
    due_.insert(inFlight_.begin(), inFlight_.end());
    inFlight_.clear();
    for (const auto& [code, interval, day] : due_)
        log_("ImagCDF files of " + code + " for " + recording::UtcCalendar::dateText(day) + " (" +
             (interval == products::Interval::Second ? "one-second" : "one-minute") +
             ") not all written before the collector stopped: it could wait no longer");
    due_.clear();
}

bool ArchiveImagCdf::waitForFiles(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    handOver();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!writer_.wait(std::max(left, std::chrono::milliseconds(0)))) return false;  // out of time
        if (due_.empty()) return true;
        // The worker is idle: it takes what waits, unless it has been finished.
        const std::size_t before = due_.size();
        handOver();
        if (due_.size() == before) return false;
    }
}

void ArchiveImagCdf::writeDay(const std::string& code, products::Interval interval, std::int64_t day) {
    due_.insert({code, interval, day});
    handOver();
}

void ArchiveImagCdf::handOver() {
    for (auto it = due_.begin(); it != due_.end();) {
        const auto [code, interval, day] = *it;
        const bool taken = writer_.submit([this, code, interval, day, now = now_()](const std::atomic<bool>& stopping) {
            auto outcome = std::make_shared<Outcome>(
                makeFiles(out_, code, interval, day, now, gzip_, leaps_, replace_, stopping));
            return recording::BackgroundWriter::Result([this, outcome, key = Key{code, interval, day}] {
                if (const auto at = inFlight_.find(key); at != inFlight_.end()) inFlight_.erase(at);
                filesWritten_ += outcome->files;
                for (const std::string& line : outcome->lines) log_(line);
            });
        });
        if (!taken) return;
        inFlight_.insert(*it);
        it = due_.erase(it);
    }
}

}  // namespace zuva::network
