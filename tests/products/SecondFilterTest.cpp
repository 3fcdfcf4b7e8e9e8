#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <numbers>
#include <string>

#include "FilterSignals.h"
#include "products/DirectSecondFilter.h"
#include "products/FilterChain.h"
#include "products/SecondFilter.h"
#include "products/SecondFilterKernel.h"
#include "products/SecondPresenceRule.h"

namespace zuva::products {
namespace {

using testing::CollectingListener;
using testing::synthSecond;

constexpr std::int64_t kStart = 1773446400;  // 2026-03-14 00:00:00 UTC
const double kPi = std::numbers::pi;

// Runs `seconds` seconds of a field through the chain at a rate and returns the
// one-second values.
std::vector<FieldValue> filtered(int rate, int seconds, const std::function<double(double)>& field) {
    FilterChain chain;
    CollectingListener values;
    chain.addListener(values, "values");
    for (int i = 0; i < seconds; ++i) {
        const auto s = synthSecond(kStart + i, rate, field);
        EXPECT_TRUE(chain.addSecond(kStart + i, rate, s.x, s.y, s.z));
    }
    chain.finish();
    return values.seconds;
}

// The values whose whole window lies inside the data.
template <typename Check>
void forInnerValues(const std::vector<FieldValue>& values, int seconds, Check check) {
    ASSERT_EQ(values.size(), static_cast<std::size_t>(seconds + SecondFilterKernel::kBefore));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].time, kStart + static_cast<std::int64_t>(i));
        if (i >= 12 && i + 12 <= static_cast<std::size_t>(seconds)) check(values[i]);
    }
}

struct Signal {
    const char* name;
    int rate;
    std::function<double(double)> field;
    std::function<double(double)> expected;  // the value at the second
    double tolerance;
};

// Readable in the test output.
void PrintTo(const Signal& c, std::ostream* out) {
    *out << c.name << " at " << c.rate << " Hz";
}

class OneSecondValues : public ::testing::TestWithParam<Signal> {};

TEST_P(OneSecondValues, MatchTheFieldAtTheSecond) {
    const Signal& c = GetParam();
    const int seconds = 200;
    forInnerValues(filtered(c.rate, seconds, c.field), seconds, [&](const FieldValue& v) {
        const double t = static_cast<double>(v.time - kStart);
        ASSERT_NEAR(v.x, c.expected(t), c.tolerance) << "at second " << t;
        ASSERT_NEAR(v.y, -c.expected(t), c.tolerance) << "at second " << t;
        ASSERT_NEAR(v.z, 2.0 * c.expected(t), 2.0 * c.tolerance) << "at second " << t;
    });
}

double constant(double) { return 48123.45; }
double ramp(double t) { return 20000.0 + 0.37 * (t - kStart); }
double slowSine(double t) { return 100.0 * std::sin(2 * kPi * (t - kStart) / 300.0 + 0.3); }
double fastSine(double t) { return 10.0 * std::sin(2 * kPi * 2.5 * (t - kStart) + 0.7); }
double nyquistSine(double t) { return 10.0 * std::sin(2 * kPi * 0.5 * (t - kStart) + 0.2); }
double passSine(double t) { return 10.0 * std::sin(2 * kPi * 0.2 * (t - kStart) + 1.1); }
double zero(double) { return 0.0; }

std::function<double(double)> atSecond(double (*f)(double)) {
    return [f](double t) { return f(t + kStart); };
}

std::vector<Signal> signals() {
    std::vector<Signal> out;
    for (const int rate : {1, 8, 16, 64, 256}) {
        out.push_back({"Constant", rate, constant, atSecond(constant), 1e-8});
        out.push_back({"Ramp", rate, ramp, atSecond(ramp), 1e-6});
        out.push_back({"SlowSine", rate, slowSine, atSecond(slowSine), 0.02});
        out.push_back({"FastSine2p5Hz", rate, fastSine, zero, 0.1});
    }
    // From rates above 1 Hz the pass band reaches 0.2 Hz and the Nyquist frequency of
    // the one-second values is stopped.
    for (const int rate : {16, 64, 256}) {
        out.push_back({"PassBand0p2Hz", rate, passSine, atSecond(passSine), 0.01});
        out.push_back({"Nyquist0p5Hz", rate, nyquistSine, zero, 0.01});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Signals, OneSecondValues, ::testing::ValuesIn(signals()),
                         [](const ::testing::TestParamInfo<Signal>& p) {
                             return std::string(p.param.name) + "At" + std::to_string(p.param.rate) + "Hz";
                         });

// Seconds kept by time, looked up as the filters look them up.
struct Recording {
    std::map<std::int64_t, testing::SynthSecond> seconds;
    SecondSamples operator()(std::int64_t t) const {
        const auto it = seconds.find(t);
        if (it == seconds.end()) return {};
        return {static_cast<int>(it->second.x.size()), it->second.x.data(), it->second.y.data(), it->second.z.data()};
    }
};

TEST(SecondFilter, StreamingGivesBitForBitTheValuesOfTheWholeEvaluation) {
    Recording data;
    std::vector<FieldValue> out;
    SecondFilter filter([&](const FieldValue& v) { out.push_back(v); });
    for (int i = 0; i < 160; ++i) {
        if ((i >= 50 && i < 53) || i == 70 || i == 101) continue;  // gaps of 3 s and of 1 s
        const int rate = i < 80 ? 256 : i < 120 ? 16 : 4;            // and changes of rate
        data.seconds[kStart + i] = synthSecond(kStart + i, rate, slowSine);
        filter.add(kStart + i, rate, data.seconds[kStart + i].x, data.seconds[kStart + i].y,
                   data.seconds[kStart + i].z);
    }
    filter.finish();
    ASSERT_EQ(out.size(), 160u + 12u);
    std::size_t computed = 0;
    for (const FieldValue& v : out) {
        const FieldValue whole = SecondFilter::evaluate(v.time, std::cref(data));
        if (std::isnan(whole.x)) {
            EXPECT_TRUE(std::isnan(v.x)) << v.time - kStart;
            continue;
        }
        ++computed;
        EXPECT_EQ(v.x, whole.x) << v.time - kStart;
        EXPECT_EQ(v.y, whole.y) << v.time - kStart;
        EXPECT_EQ(v.z, whole.z) << v.time - kStart;
    }
    EXPECT_GT(computed, 100u);
}

// Runs of seconds in one array give the values of the same seconds added one by one,
// bit for bit: runs of 1 to 70 seconds, gaps and changes of rate between them, and
// runs that begin with seconds already taken or hold none but those.
TEST(SecondFilter, RunsGiveBitForBitTheValuesOfTheSecondsOneByOne) {
    struct Run {
        int first, count, rate;
    };
    const std::vector<Run> runs = {{0, 70, 256},  {50, 10, 256}, {70, 1, 256},  {71, 2, 256}, {75, 30, 256}, {100, 10, 256},
                                   {110, 1, 64},  {111, 20, 64}, {131, 9, 16}, {140, 5, 4},   {145, 20, 256},
                                   {166, 40, 32}, {206, 3, 256}, {209, 1, 1},  {210, 30, 256}};
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<FieldValue> oneByOne, inRuns;
    SecondFilter single([&](const FieldValue& v) { oneByOne.push_back(v); });
    SecondFilter batched([&](const FieldValue& v) { inRuns.push_back(v); });
    std::map<std::int64_t, std::pair<int, bool>> expectedTaken;  // by one by one: rate, taken
    for (const Run& r : runs) {
        std::vector<double> x, y, z;
        for (int i = 0; i < r.count; ++i) {
            testing::SynthSecond s = synthSecond(kStart + r.first + i, r.rate, slowSine);
            for (int k = 0; k < r.rate; ++k) {
                x.push_back(s.x[static_cast<std::size_t>(k)] + noise(rng));
                y.push_back(s.y[static_cast<std::size_t>(k)] + noise(rng));
                z.push_back(s.z[static_cast<std::size_t>(k)] + noise(rng));
            }
        }
        std::size_t takenOneByOne = 0;
        for (int i = 0; i < r.count; ++i) {
            const auto at = static_cast<std::size_t>(i * r.rate);
            const auto n = static_cast<std::size_t>(r.rate);
            takenOneByOne += single.add(kStart + r.first + i, r.rate, std::span(x).subspan(at, n),
                                        std::span(y).subspan(at, n), std::span(z).subspan(at, n));
        }
        const std::size_t taken =
            batched.addRun(kStart + r.first, r.rate, static_cast<std::size_t>(r.count), x, y, z);
        EXPECT_EQ(taken, takenOneByOne) << "run from " << r.first;
    }
    single.finish();
    batched.finish();
    // The run from 50 was taken before as a whole, the one from 100 in its first five.
    ASSERT_EQ(inRuns.size(), 240u + 12u);
    ASSERT_EQ(inRuns.size(), oneByOne.size());
    std::size_t computed = 0;
    for (std::size_t i = 0; i < inRuns.size(); ++i) {
        ASSERT_EQ(inRuns[i].time, oneByOne[i].time);
        if (std::isnan(oneByOne[i].x)) {
            EXPECT_TRUE(std::isnan(inRuns[i].x)) << inRuns[i].time - kStart;
            continue;
        }
        ++computed;
        EXPECT_EQ(inRuns[i].x, oneByOne[i].x) << inRuns[i].time - kStart;
        EXPECT_EQ(inRuns[i].y, oneByOne[i].y) << inRuns[i].time - kStart;
        EXPECT_EQ(inRuns[i].z, oneByOne[i].z) << inRuns[i].time - kStart;
    }
    EXPECT_GT(computed, 200u);
}

TEST(SecondFilter, HandsOutEachValueOnceWhenTheSecondElevenLaterIsIn) {
    std::vector<FieldValue> out;
    SecondFilter filter([&](const FieldValue& v) { out.push_back(v); });
    const auto s = synthSecond(0, 1, constant);
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(filter.add(kStart + i, 1, s.x, s.y, s.z));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(filter.add(kStart + 11, 1, s.x, s.y, s.z));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].time, kStart);
    for (int i = 12; i < 30; ++i) ASSERT_TRUE(filter.add(kStart + i, 1, s.x, s.y, s.z));
    ASSERT_EQ(out.size(), 19u);
    // A second that is not later than the last one is left out.
    EXPECT_FALSE(filter.add(kStart + 29, 1, s.x, s.y, s.z));
    EXPECT_FALSE(filter.add(kStart + 3, 1, s.x, s.y, s.z));
    // A gap of 100 s: every second in between comes out once, missing as NaN.
    ASSERT_TRUE(filter.add(kStart + 129, 1, s.x, s.y, s.z));
    ASSERT_EQ(out.size(), 119u);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].time, kStart + static_cast<std::int64_t>(i));
    EXPECT_TRUE(std::isnan(out[0].x));  // only half of its window holds data
    EXPECT_NEAR(out[12].x, constant(0), 1e-8);
    EXPECT_NEAR(out[17].z, 2.0 * constant(0), 1e-8);
    EXPECT_TRUE(std::isnan(out[40].x));
    EXPECT_TRUE(std::isnan(out[118].x));
}

TEST(SecondFilter, AGapLongerThanAnHourEndsTheValuesAndBeginsThemAgain) {
    std::vector<FieldValue> out;
    SecondFilter filter([&](const FieldValue& v) { out.push_back(v); });
    const auto s = synthSecond(0, 2, constant);
    filter.add(kStart, 2, s.x, s.y, s.z);
    filter.add(kStart + 1 + SecondFilter::kMaxBridgedGap + 1, 2, s.x, s.y, s.z);
    ASSERT_EQ(out.size(), 13u);  // kStart .. kStart + 12, where the one second stops reaching
    EXPECT_EQ(out.back().time, kStart + 12);
    filter.finish();
    ASSERT_EQ(out.size(), 26u);
    EXPECT_EQ(out[13].time, kStart + 3602);
    EXPECT_EQ(out.back().time, kStart + 3602 + 12);
}

TEST(SecondFilter, RefusesRatesWithoutWeightsAndSpansOfTheWrongLength) {
    SecondFilter filter([](const FieldValue&) {});
    const std::vector<double> three(3, 1.0), two(2, 1.0);
    EXPECT_THROW(filter.add(kStart, 3, three, three, three), std::invalid_argument);
    EXPECT_THROW(filter.add(kStart, 2, two, two, three), std::invalid_argument);
    const std::vector<double> five(5, 1.0);
    EXPECT_THROW(filter.addRun(kStart, 1, 3, three, three, five), std::invalid_argument);
    EXPECT_THROW(filter.addRun(kStart, 2, 2, three, three, three), std::invalid_argument);
}

// The response: a sine of the given amplitude and frequency through the filter at a
// rate; the largest distance of an inner value from the sine at its second (or from
// zero, for `stopped`).
struct Tone {
    int rate;
    double hz;
    double amplitude;
    bool stopped;
    double tolerance;
};

void PrintTo(const Tone& c, std::ostream* out) {
    *out << c.amplitude << " nT at " << c.hz << " Hz sampled at " << c.rate << " Hz";
}

class Response : public ::testing::TestWithParam<Tone> {};

TEST_P(Response, PassesTheBandAndStopsAboveHalfAHertz) {
    const Tone& c = GetParam();
    const auto sine = [&](double t) { return c.amplitude * std::sin(2 * kPi * c.hz * (t - kStart) + 1.0); };
    const int seconds = 120;
    double worst = 0;
    forInnerValues(filtered(c.rate, seconds, sine), seconds, [&](const FieldValue& v) {
        const double expected = c.stopped ? 0.0 : sine(static_cast<double>(v.time));
        worst = std::max(worst, std::fabs(v.x - expected));
    });
    EXPECT_LE(worst, c.tolerance);
}

std::vector<Tone> tones() {
    std::vector<Tone> out;
    // Flat within 0.01 nT on a sine of 100 nT amplitude from DC to 0.2 Hz. At 16 Hz and
    // below the instrument's own averaging takes 3e-4 off at 0.2 Hz before the filter.
    for (const int rate : {64, 256})
        for (const double hz : {0.0, 0.02, 0.05, 0.1, 0.13, 0.15, 0.17, 0.185, 0.2})
            out.push_back({rate, hz, 100.0, false, 0.01});
    // 70 dB down from 0.5 Hz: at most 0.0316 nT of 100 nT, also where the stages
    // would alias to DC (8, 16, 24 Hz ...) and next to it.
    for (const int rate : {16, 64, 256})
        for (const double hz : {0.5, 0.517, 0.55, 0.7, 1.0, 2.5, 3.3, 7.6, 8.0, 8.3, 15.7, 16.0, 16.45, 24.2, 31.9,
                                63.6, 64.0, 100.1, 127.7})
            if (hz <= rate / 2.0) out.push_back({rate, hz, 100.0, true, 100.0 * std::pow(10.0, -70.0 / 20.0)});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Tones, Response, ::testing::ValuesIn(tones()), [](const ::testing::TestParamInfo<Tone>& p) {
    std::string hz = std::to_string(p.param.hz);
    hz.erase(hz.find_last_not_of('0') + 1);
    std::replace(hz.begin(), hz.end(), '.', 'p');
    return std::string(p.param.stopped ? "Stops" : "Passes") + hz + "HzAt" + std::to_string(p.param.rate) + "Hz";
});

// The decimating filter against the kernel evaluated at the recorded rate: the same
// values are written (the presence rule decides alike) and none differs by more than
// 0.01 nT, on sines of 100 nT and on a recorded-like half hour with noise, gaps and a
// change of rate (every value, also those next to the gaps).
struct Comparison {
    const char* name;
    int rate;
    std::function<double(double)> field;
    bool gapsAndNoise;
};

void PrintTo(const Comparison& c, std::ostream* out) { *out << c.name << " at " << c.rate << " Hz"; }

class AgainstTheDirectKernel : public ::testing::TestWithParam<Comparison> {};

TEST_P(AgainstTheDirectKernel, AgreesToAHundredthOfANanotesla) {
    const Comparison& c = GetParam();
    const int seconds = c.gapsAndNoise ? 1800 : 200;
    Recording data;
    std::mt19937 rng(24);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (int i = 0; i < seconds; ++i) {
        // Gaps of 1, 2, 5, 30 and 100 s, and the last 200 s recorded at 16 Hz.
        if (c.gapsAndNoise && (i == 300 || (i >= 420 && i < 422) || (i >= 700 && i < 705) ||
                               (i >= 900 && i < 930) || (i >= 1200 && i < 1300)))
            continue;
        const int rate = c.gapsAndNoise && i >= seconds - 200 ? 16 : c.rate;
        testing::SynthSecond s = synthSecond(kStart + i, rate, c.field);
        if (c.gapsAndNoise)
            for (double* v : {s.x.data(), s.y.data(), s.z.data()})
                for (int k = 0; k < rate; ++k) v[k] += noise(rng);
        data.seconds[kStart + i] = std::move(s);
    }
    std::size_t written = 0;
    double worst = 0;
    for (std::int64_t t = kStart; t < kStart + seconds; ++t) {
        const FieldValue direct = DirectSecondFilter::evaluate(t, std::cref(data));
        const FieldValue staged = SecondFilter::evaluate(t, std::cref(data));
        ASSERT_EQ(std::isnan(direct.x), std::isnan(staged.x)) << "at second " << t - kStart;
        if (std::isnan(direct.x)) continue;
        ++written;
        // On the sines, whose 125 nT/s leave even the direct values next to the
        // ends of the data 0.15 nT off, the values with their whole window.
        const bool whole = t - kStart >= SecondFilterKernel::kBefore && t - kStart + SecondFilterKernel::kAfter < seconds;
        if (!c.gapsAndNoise && !whole) continue;
        worst = std::max({worst, std::fabs(staged.x - direct.x), std::fabs(staged.y - direct.y),
                          std::fabs(staged.z - direct.z) / 2.0});
    }
    EXPECT_LE(worst, 0.01);
    EXPECT_GT(written, static_cast<std::size_t>(seconds) * 3 / 4);
}

double recordedLike(double t) {
    const double s = t - kStart;
    return 20000.0 + 50.0 * std::sin(s / 3000.0) + 20.0 * std::sin(2 * kPi * 0.01 * s) +
           3.0 * std::sin(2 * kPi * 0.13 * s + 0.4) + 2.0 * std::sin(2 * kPi * 1.7 * s);
}
double sine100At0p2Hz(double t) { return 100.0 * std::sin(2 * kPi * 0.2 * (t - kStart) + 0.5); }
double sine100At0p05Hz(double t) { return 100.0 * std::sin(2 * kPi * 0.05 * (t - kStart) + 0.5); }

INSTANTIATE_TEST_SUITE_P(Fields, AgainstTheDirectKernel,
                         ::testing::Values(Comparison{"Sine0p2Hz", 256, sine100At0p2Hz, false},
                                           Comparison{"Sine0p2Hz", 64, sine100At0p2Hz, false},
                                           Comparison{"Sine0p2Hz", 16, sine100At0p2Hz, false},
                                           Comparison{"Sine0p05Hz", 32, sine100At0p05Hz, false},
                                           Comparison{"Sine0p2Hz", 4, sine100At0p2Hz, false},
                                           Comparison{"RecordedLike", 256, recordedLike, true},
                                           Comparison{"RecordedLike", 64, recordedLike, true}),
                         [](const ::testing::TestParamInfo<Comparison>& p) {
                             return std::string(p.param.name) + "At" + std::to_string(p.param.rate) + "Hz";
                         });

TEST(SecondFilter, FromEightHertzDownGivesTheDirectKernelsValuesExactly) {
    for (const int rate : {1, 2, 4, 8}) {
        Recording data;
        for (int i = 0; i < 60; ++i)
            if (i < 20 || i > 22) data.seconds[kStart + i] = synthSecond(kStart + i, rate, slowSine);
        for (std::int64_t t = kStart; t < kStart + 60; ++t) {
            const FieldValue direct = DirectSecondFilter::evaluate(t, std::cref(data));
            const FieldValue staged = SecondFilter::evaluate(t, std::cref(data));
            if (std::isnan(direct.x)) {
                EXPECT_TRUE(std::isnan(staged.x)) << rate << " Hz at " << t - kStart;
                continue;
            }
            EXPECT_EQ(staged.x, direct.x) << rate << " Hz at " << t - kStart;
            EXPECT_EQ(staged.z, direct.z) << rate << " Hz at " << t - kStart;
        }
    }
}

// The share of each side's absolute kernel weight (the seconds before the output
// second, and the second itself with those after it) that the seconds outside
// [from, to] carry at a rate, by the kernel function itself.
std::pair<double, double> presentShares(int rate, int from, int to) {
    double all[2] = {0, 0}, present[2] = {0, 0};
    for (int d = -SecondFilterKernel::kBefore; d <= SecondFilterKernel::kAfter; ++d) {
        for (int k = 0; k < rate; ++k) {
            const double w = std::fabs(SecondFilterKernel::at(d + SecondFilterKernel::sampleOffset(rate, k)));
            const int side = d < 0 ? 0 : 1;
            all[side] += w;
            if (d < from || d > to) present[side] += w;
        }
    }
    return {present[0] / all[0], present[1] / all[1]};
}

TEST(SecondFilter, PresenceRuleWantsEachSideForGapsOfEverySizeAroundTheSecond) {
    for (const int rate : {1, 8, 256}) {
        int computedCases = 0, missingCases = 0;
        for (int from = -SecondFilterKernel::kBefore; from <= SecondFilterKernel::kAfter; ++from) {
            for (int to = from; to <= SecondFilterKernel::kAfter; ++to) {
                std::map<std::int64_t, testing::SynthSecond> data;
                for (int d = -SecondFilterKernel::kBefore; d <= SecondFilterKernel::kAfter; ++d)
                    if (d < from || d > to) data[kStart + d] = synthSecond(kStart + d, rate, ramp);
                const FieldValue v = SecondFilter::evaluate(kStart, [&](std::int64_t t) {
                    const auto it = data.find(t);
                    if (it == data.end()) return SecondFilter::Second{};
                    return SecondFilter::Second{rate, it->second.x.data(), it->second.y.data(), it->second.z.data()};
                });
                const auto [before, after] = presentShares(rate, from, to);
                const double least = std::min(before, after);
                if (least >= SecondPresenceRule::kShare + 1e-9) {
                    ++computedCases;
                    ASSERT_FALSE(std::isnan(v.x)) << rate << " Hz, gap " << from << ".." << to;
                    ASSERT_NEAR(v.x, ramp(kStart), 0.37 * 0.25) << rate << " Hz, gap " << from << ".." << to;
                } else if (least < SecondPresenceRule::kShare - 1e-9) {
                    ++missingCases;
                    ASSERT_TRUE(std::isnan(v.x)) << rate << " Hz, gap " << from << ".." << to << " shares " << before
                                                 << " " << after;
                }
            }
        }
        EXPECT_GT(computedCases, 10);
        EXPECT_GT(missingCases, 200);
    }
}

// A field rising at 1 nT/s for a minute, a gap of 30 s, and a minute more: no value
// written next to the gap lies more than 0.05 nT off the ramp, and the values end
// and begin again as close to the gap as the rule lets them: `clearance` seconds from
// the data's edges (a recording at 1 Hz has fewer samples near the edge to carry a
// side's share).
struct RampCase {
    int rate;
    int clearance;
};

void PrintTo(const RampCase& c, std::ostream* out) { *out << c.rate << " Hz, values from " << c.clearance << " s"; }

class RampUpToAGap : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampUpToAGap, GivesNoValueOffTheRamp) {
    const int rate = GetParam().rate;
    const auto field = [](double t) { return 30000.0 + (t - kStart); };
    FilterChain chain;
    CollectingListener values;
    chain.addListener(values, "values");
    for (int i = 0; i < 150; ++i) {
        if (i >= 60 && i < 90) continue;
        const auto s = synthSecond(kStart + i, rate, field);
        ASSERT_TRUE(chain.addSecond(kStart + i, rate, s.x, s.y, s.z));
    }
    chain.finish();
    std::vector<std::int64_t> written;
    double worst = 0;
    for (const FieldValue& v : values.seconds) {
        if (std::isnan(v.x)) continue;
        written.push_back(v.time - kStart);
        worst = std::max(worst, std::fabs(v.x - field(static_cast<double>(v.time))));
    }
    EXPECT_LE(worst, 0.05);
    // Written from the clearance after the data begin to the clearance before the
    // gap, and likewise after it; none from half a kernel.
    const int c = GetParam().clearance;
    std::vector<std::int64_t> expected;
    for (std::int64_t t = c; t <= 60 - c; ++t) expected.push_back(t);
    for (std::int64_t t = 90 + c; t <= 150 - c; ++t) expected.push_back(t);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, RampUpToAGap,
                         ::testing::Values(RampCase{1, 7}, RampCase{2, 6}, RampCase{4, 6}, RampCase{16, 6},
                                           RampCase{64, 6}, RampCase{256, 6}),
                         [](const ::testing::TestParamInfo<RampCase>& p) {
                             return "At" + std::to_string(p.param.rate) + "Hz";
                         });

}  // namespace
}  // namespace zuva::products
