// The collector's search for holes, once a minute for every station, in an archive
// that is complete: 10 stations with yesterday's day files and today's up to 12:00,
// HealDays=1. Each round the collector appends a minute of values to every station's
// current day files (not timed); then the healer searches every station once
// (Searches) against reading every station's current day files whole (the baseline:
// what a search that reads them afresh once they changed would spend). The counters
// tell how many files the searches read whole and brought up to date from their
// changes alone.
//
// Files live in a fresh directory under ZUVA_BENCH_DIR (default: the system's
// temporary directory), about 90 MB.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PairedTiming.h"
#include "archive/ArchiveDayFile.h"
#include "archive/ArchiveWriter.h"
#include "network/Healer.h"
#include "network/StationStatus.h"
#include "products/IagaFormat.h"

namespace {

using namespace zuva;
namespace fs = std::filesystem;

constexpr std::int64_t kToday = 1773446400;  // 2026-03-14
constexpr int kStations = 10;

struct Silent final : recording::LogSink {
    void addlogfile(const std::string&, recording::Severity) override {}
};

std::string code(int i) { return std::string("ab") + static_cast<char>('a' + i); }

std::vector<archive::ArchiveValue> values(products::Interval interval, std::int64_t from, std::int64_t to) {
    std::vector<archive::ArchiveValue> out;
    const std::int64_t step = products::IagaFormat::step(interval);
    for (std::int64_t t = (from + step - 1) / step * step; t <= to; t += step)
        out.push_back({interval, 1, products::FieldValue{t, 20000.0 + static_cast<double>(t % 977) / 100.0, -5.5, 40000.25}});
    return out;
}

std::string statusOf(std::int64_t last) {
    network::StationStatus s;
    s.time = last + 1;
    s.recording = true;
    s.lastSecond = last;
    s.heldFrom = kToday - 86400;
    s.heldTo = last;
    return s.compose();
}

void BM_HealingSearches(benchmark::State& state) {
    const char* base = std::getenv("ZUVA_BENCH_DIR");
    std::string pattern = ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "zuva-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path dir = pattern;

    archive::ArchiveLimits limits;
    limits.newDaysPerHour = 100;
    archive::ArchiveWriter writer(dir.string(), limits, [](const std::string&) {});
    std::int64_t now = kToday + 12 * 3600;
    const auto append = [&](std::int64_t from, std::int64_t to) {
        for (int i = 0; i < kStations; ++i) {
            writer.put(code(i), values(products::Interval::Second, from, to), now);
            writer.put(code(i), values(products::Interval::Minute, from, to), now);
        }
    };
    append(kToday - 86400, now - 10);

    Silent log;
    network::Healer healer(dir.string(), 1, 1000, log, [&] { return now; });
    std::size_t requests = 0;
    const network::Healer::Publish publish = [&](const std::string&, const std::string&) {
        ++requests;
        return true;
    };
    const auto searchAll = [&] {
        for (int i = 0; i < kStations; ++i) healer.message("zuva/" + code(i) + "/status", statusOf(now - 10));
        for (int i = 0; i < kStations; ++i) healer.tick(publish);
    };
    searchAll();  // the first look at every file
    const auto first = healer.reads();

    const auto readWhole = [&] {
        for (int i = 0; i < kStations; ++i)
            for (const auto interval : {products::Interval::Second, products::Interval::Minute}) {
                const std::string path = (dir / code(i) / products::IagaFormat::fileName(code(i), kToday, 'v', interval)).string();
                benchmark::DoNotOptimize(archive::ArchiveDayFile::load(path, kToday, interval));
            }
    };
    const int rounds = bench::benchRounds(10, 3);
    bench::PairedRatios ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            append(now - 9, now + 50);
            now += network::Healer::kSearchPause;
            ratios.add(bench::spendPair(round, readWhole, searchAll));
        }
    }
    if (requests != 0) state.SkipWithError("the archive is complete, yet the healer asked for something");
    ratios.report(state, rounds);
    state.counters["files_read_whole"] = static_cast<double>(healer.reads().whole - first.whole);
    state.counters["files_read_in_part"] = static_cast<double>(healer.reads().parts - first.parts);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_HealingSearches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
