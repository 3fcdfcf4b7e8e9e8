#pragma once

// Timing a measured piece of work against a baseline in pairs taken in alternating
// order, so that neither always runs on the other's warm caches or on a machine the
// other left busy, with the ratio taken per pair: as the process's CPU time (every
// thread; it holds on a loaded machine) and as wall time.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zuva::bench {

inline double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's CPU time and the wall time of one call.
struct Spent {
    double cpu = 0.0;
    double wall = 0.0;
};

template <typename F>
Spent spend(F&& f) {
    const double cpu = processCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    f();
    return {processCpuSeconds() - cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// How many pairs: ZUVA_BENCH_ROUNDS, or `fallback`; never fewer than `least`.
inline int benchRounds(int fallback, int least = 1) {
    const char* text = std::getenv("ZUVA_BENCH_ROUNDS");
    return std::max(least, text ? std::atoi(text) : fallback);
}

// The middle value; the mean of the two middle ones for an even count.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Pair `round` of a run: the baseline first in even rounds, the measured work first in
// odd ones. Returns {baseline, measured}.
template <typename Base, typename Measured>
std::pair<Spent, Spent> spendPair(int round, Base&& base, Measured&& measured) {
    Spent b, m;
    if (round % 2 == 0) {
        b = spend(base);
        m = spend(measured);
    } else {
        m = spend(measured);
        b = spend(base);
    }
    return {b, m};
}

// The ratios of every pair of a run, reported as the median, lowest and highest of each.
class PairedRatios {
public:
    void add(const std::pair<Spent, Spent>& pair) {
        cpu_.push_back(pair.second.cpu / pair.first.cpu);
        wall_.push_back(pair.second.wall / pair.first.wall);
    }

    void report(benchmark::State& state, int rounds) const {
        state.counters["ratio_cpu_median"] = median(cpu_);
        state.counters["ratio_cpu_min"] = *std::min_element(cpu_.begin(), cpu_.end());
        state.counters["ratio_cpu_max"] = *std::max_element(cpu_.begin(), cpu_.end());
        state.counters["ratio_wall_median"] = median(wall_);
        state.counters["ratio_wall_min"] = *std::min_element(wall_.begin(), wall_.end());
        state.counters["ratio_wall_max"] = *std::max_element(wall_.begin(), wall_.end());
        state.counters["rounds"] = rounds;
    }

private:
    std::vector<double> cpu_, wall_;
};

}  // namespace zuva::bench
