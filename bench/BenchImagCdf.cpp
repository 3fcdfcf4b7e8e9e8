// ImagCDF day files: making a day of one-second X, Y, Z as ImagCDF (plain and GZIP) and
// reading it back, against formatting the same day as IAGA-2002 one-second text (the
// baseline). All in memory, so the file system does not enter the figures; the
// "bytes" counter is the size of the file each makes.
//
// The recorder's day end: what the thread that receives the seconds spends when a day
// ends, now that the day's two files are handed to the worker (DayEndHandedOver),
// against handing them over and waiting for them (DayEndWaited, what that thread spent
// while it wrote them itself). The files are made but not stored, so the disk stays out.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "products/IagaFormat.h"
#include "products/ImagCdfDayFiles.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/CdfWriter.h"

#include "NullLog.h"

namespace {

using namespace zuva;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14

// A slow random walk in each component, at 0.01 nT as a one-second file holds it.
const products::ImagCdfDay& day() {
    static const products::ImagCdfDay d = [] {
        products::ImagCdfDay out;
        out.iagaCode = "ABC";
        out.day = kDay;
        out.elements = "XYZ";
        out.values.assign(3, std::vector<double>(86400));
        std::mt19937 random(7);
        std::normal_distribution<double> step(0.0, 0.05);
        double v[3] = {21000.0, 1500.0, 43500.0};
        for (std::size_t k = 0; k < 86400; ++k)
            for (std::size_t c = 0; c < 3; ++c) out.values[c][k] = std::round((v[c] += step(random)) * 100.0) / 100.0;
        out.metadata.observatoryName = "Abc Valley";
        out.metadata.institution = "Zuva Institute";
        return out;
    }();
    return d;
}

const products::cdf::LeapSecondTable& leaps() {
    static const products::cdf::LeapSecondTable t = products::cdf::LeapSecondTable::builtIn();
    return t;
}

void BM_IagaSecondText(benchmark::State& state) {
    const products::ImagCdfDay& d = day();
    products::IagaHeader header;
    header.iagaCode = "ABC";
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = products::IagaFormat::headerText(header);
        for (std::size_t k = 0; k < 86400; ++k)
            text += products::IagaFormat::dataRecord(
                {kDay + static_cast<std::int64_t>(k), d.values[0][k], d.values[1][k], d.values[2][k]});
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void imagCdf(benchmark::State& state, products::cdf::CdfWriter::Compression compression) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = products::cdf::CdfWriter::bytes(products::ImagCdfFormat::toCdf(day(), leaps()), compression);
        bytes = file.size();
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ImagCdfPlain(benchmark::State& state) { imagCdf(state, products::cdf::CdfWriter::Compression::None); }
void BM_ImagCdfGzip(benchmark::State& state) { imagCdf(state, products::cdf::CdfWriter::Compression::GzipFile); }

void read(benchmark::State& state, products::cdf::CdfWriter::Compression compression) {
    const std::string file = products::cdf::CdfWriter::bytes(products::ImagCdfFormat::toCdf(day(), leaps()), compression);
    for (auto _ : state) {
        const products::ImagCdfDay back = products::ImagCdfFormat::fromCdf(products::cdf::CdfReader::parse(file), leaps());
        benchmark::DoNotOptimize(back);
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_ImagCdfReadPlain(benchmark::State& state) { read(state, products::cdf::CdfWriter::Compression::None); }
void BM_ImagCdfReadGzip(benchmark::State& state) { read(state, products::cdf::CdfWriter::Compression::GzipFile); }

void dayEnd(benchmark::State& state, bool wait, bool gzip) {
    bench::NullLog log;
    settings::StationSettings station;
    station.iagaCode = "ABC";
    station.imagCdfGzip = gzip;
    products::ImagCdfDayFiles files({log, nullptr, [] { return kDay; },
                                     [](const std::string&, std::string_view bytes) {
                                         benchmark::DoNotOptimize(bytes.data());
                                         return 0;
                                     }},
                                    station, "/nonexistent-bench-directory", leaps());
    std::int64_t t = kDay;
    // A day with every second and minute present.
    const auto fill = [&](std::int64_t start) {
        for (std::int64_t k = 0; k < 86400; ++k) {
            const auto i = static_cast<std::size_t>(k);
            files.valueReady(products::Interval::Second,
                             {start + k, day().values[0][i], day().values[1][i], day().values[2][i]});
            if (k % 60 == 0)
                files.valueReady(products::Interval::Minute,
                                 {start + k, day().values[0][i], day().values[1][i], day().values[2][i]});
        }
    };
    fill(t);
    for (auto _ : state) {
        t += 86400;
        files.valueReady(products::Interval::Second, {t, 1.0, 2.0, 3.0});  // the day before ends
        if (wait) files.waitForWrites(std::chrono::minutes(1));
        state.PauseTiming();
        files.waitForWrites(std::chrono::minutes(1));
        fill(t);
        state.ResumeTiming();
    }
}

void BM_DayEndHandedOver(benchmark::State& state) { dayEnd(state, false, false); }
void BM_DayEndWaited(benchmark::State& state) { dayEnd(state, true, false); }
void BM_DayEndHandedOverGzip(benchmark::State& state) { dayEnd(state, false, true); }
void BM_DayEndWaitedGzip(benchmark::State& state) { dayEnd(state, true, true); }

BENCHMARK(BM_IagaSecondText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagCdfPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagCdfGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagCdfReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagCdfReadGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayEndHandedOver)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DayEndWaited)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DayEndHandedOverGzip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DayEndWaitedGzip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
