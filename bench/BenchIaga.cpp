// IAGA-2002 conversion throughput: converting a data file of one day to its
// one-second and one-minute day files (zuva-file iaga), against reading the same
// file with the project's record reader alone (the baseline), at 256, 64 and 1 Hz.
// The input (86400 records of a slow field with noise) is made in a temp directory
// when first needed and removed at the end; ZUVA_BENCH_SECONDS makes it shorter.
//
// Figures to compare within one run:
//  - ConvertDayRatio/<rate>: the conversion against the bare read, in
//    ZUVA_BENCH_ROUNDS (default 5) pairs taken in alternating order from a file read
//    once before (both find it in the page cache). Reported: the median, lowest and
//    highest ratio of the process's CPU time (holds on a loaded machine) and of the
//    wall time. Goal: within 2 at 256 Hz;
//  - ReadDay/<rate> and ConvertDay/<rate>: one of each alone;
//  - SecondFilterPerSecond/<rate> and DirectSecondFilterPerSecond/<rate>: the
//    one-second filter alone, fed from memory one second at a time (as the recorder
//    feeds it), per second of input, against the kernel evaluated at the recorded
//    rate; SecondFilterRunPerSecond/<rate>: fed runs of 64 seconds (as a data file's
//    conversion feeds it), its per_second_ns counter the CPU time per second.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "products/DirectSecondFilter.h"
#include "products/FieldValue.h"
#include "products/IagaConversion.h"
#include "products/SecondFilter.h"
#include "recording/DataFileHeaderComposer.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/LogSink.h"

#include "GeneratedDataFile.h"
#include "NullLog.h"
#include "PairedTiming.h"

namespace {

using namespace zuva;

// The input day at a rate: a slow field with noise; the conversions write into `out`
// beside it.
struct DayFile {
    bench::GeneratedDataFile data;
    std::string name = data.name;
    std::string out = (data.dir / "out").string();

    explicit DayFile(int rate)
        : data(bench::GeneratedDataFile::benchDirectory(), "zuva-bench-iaga", "20260314000000.zuv", headerInfo(rate),
               "", bench::GeneratedDataFile::secondsFromEnvironment(), field(rate), rate) {
        std::filesystem::create_directory(out);
    }
    static recording::DataFileHeaderInfo headerInfo(int rate) {
        recording::DataFileHeaderInfo info;
        info.dateText = "2026 03 14";
        info.averaging = static_cast<std::uint16_t>(256 / rate);
        info.samplingRateText = "256";
        info.sensitivity = 0.001;
        info.gainText = "1";
        return info;
    }
    static std::function<void(int, recording::SecondRecord&)> field(int rate) {
        return [rate, rng = std::mt19937(13), noise = std::normal_distribution<double>(0.0, 300.0)](
                   int s, recording::SecondRecord& r) mutable {
            r.statusByte = 0x08;
            const double slow = 50000.0 * std::sin(s / 3000.0);
            for (std::size_t j = 0; j < static_cast<std::size_t>(rate); ++j) {
                r.bx[j] = static_cast<std::int32_t>(20000000 + slow + noise(rng));
                r.by[j] = static_cast<std::int32_t>(-3000000 - slow + noise(rng));
                r.bz[j] = static_cast<std::int32_t>(40000000 + noise(rng));
            }
        };
    }
};

DayFile& dayFile(int rate) {
    static std::map<int, std::unique_ptr<DayFile>> files;
    auto& f = files[rate];
    if (!f) f = std::make_unique<DayFile>(rate);
    return *f;
}

struct CountingConsumer final : recording::RecordBlockConsumer {
    double sum = 0;
    bool consumeBlock(const recording::RecordBlock& block) override {
        sum += block.bx[0];
        return true;
    }
};

// Baseline: the record reader delivers every record of the day, converted to nT.
void readDay(const DayFile& f) {
    bench::NullLog log;
    const auto scan = recording::DataFileHeaderReader(log).ReadDataFileHeader(f.name);
    CountingConsumer c;
    recording::DataRecordReader(log).read(f.name, scan, c);
    benchmark::DoNotOptimize(c.sum);
}

// The whole conversion: reading, both filters, formatting and writing both day files.
std::size_t convertDay(const DayFile& f) {
    bench::NullLog log;
    products::IagaConversion::Request r;
    r.inputs = {f.name};
    r.station = settings::StationSettings{};
    r.station->iagaCode = "ABC";
    r.outDir = f.out;
    return products::IagaConversion(log).run(r).written.size();
}

void ReadDay(benchmark::State& state) {
    const DayFile& f = dayFile(static_cast<int>(state.range(0)));
    for (auto _ : state) readDay(f);
}
BENCHMARK(ReadDay)->Arg(256)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConvertDay(benchmark::State& state) {
    const DayFile& f = dayFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(convertDay(f));
}
BENCHMARK(ConvertDay)->Arg(256)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pairs in alternating order from a warm file, the ratio taken per pair.
void ConvertDayRatio(benchmark::State& state) {
    const DayFile& f = dayFile(static_cast<int>(state.range(0)));
    const int rounds = bench::benchRounds(5);
    for (auto _ : state) {
        readDay(f);  // the file into the page cache
        bench::PairedRatios ratios;
        for (int r = 0; r < rounds; ++r) {
            std::size_t written = 0;
            ratios.add(bench::spendPair(r, [&] { readDay(f); }, [&] { written = convertDay(f); }));
            if (written != 2) state.SkipWithError("the conversion did not write both day files");
        }
        ratios.report(state, rounds);
    }
}
BENCHMARK(ConvertDayRatio)->Arg(256)->Arg(64)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The one-second filter alone, one second of samples per iteration.
void SecondFilterPerSecond(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    std::vector<double> x(static_cast<std::size_t>(rate), 1.0);
    double sink = 0;
    products::SecondFilter filter([&](const products::FieldValue& v) { sink += v.x; });
    std::int64_t t = 1773446400;
    for (auto _ : state) filter.add(t++, rate, x, x, x);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(SecondFilterPerSecond)->Arg(256)->Arg(64)->Arg(1);

// The one-second filter fed runs of 64 seconds from one array, as a data file's
// blocks hand them on, per second of input.
void SecondFilterRunPerSecond(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    constexpr std::size_t kRun = 64;
    std::vector<double> x(static_cast<std::size_t>(rate) * kRun, 1.0);
    double sink = 0;
    products::SecondFilter filter([&](const products::FieldValue& v) { sink += v.x; });
    std::int64_t t = 1773446400;
    for (auto _ : state) {
        filter.addRun(t, rate, kRun, x, x, x);
        t += static_cast<std::int64_t>(kRun);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRun));
    state.counters["per_second_ns"] = benchmark::Counter(static_cast<double>(state.iterations() * kRun),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(SecondFilterRunPerSecond)->Arg(256)->Arg(64)->Arg(1);

// The kernel evaluated at the recorded rate, one value per iteration.
void DirectSecondFilterPerSecond(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<double> x(static_cast<std::size_t>(rate), 1.0);
    const auto lookup = [&](std::int64_t) { return products::SecondSamples{rate, x.data(), x.data(), x.data()}; };
    double sink = 0;
    std::int64_t t = 1773446400;
    for (auto _ : state) sink += products::DirectSecondFilter::evaluate(t++, lookup).x;
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(DirectSecondFilterPerSecond)->Arg(256)->Arg(64)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
