#include "tools/sim/FieldModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuva::sim {

namespace {
// All in nT.
constexpr double kResidual[3] = {12.0, -6.5, 25.0};
constexpr double kAmplitude[3] = {2.0, 1.2, 1.5};
constexpr double kPeriodSeconds[3] = {300.0, 420.0, 600.0};
// The daily variation, with its own phase on each axis; a day from the start.
constexpr double kDailyAmplitude[3] = {30.0, 15.0, 20.0};
constexpr double kDailyPhase[3] = {0.0, 1.5, 3.0};
constexpr double kNoise = 0.02;        // about 20 pT
constexpr double kCalibration = 10.0;  // the calibration pulse
constexpr double kDaySeconds = 86400.0;
constexpr int kGain[4] = {1, 10, 100, 1000};
constexpr std::int64_t kMax = 8388607;
constexpr std::int64_t kMin = -8388608;

// A deterministic value in [-1, 1) for (sample, axis, draw).
double uniform(std::int64_t sample, int axis, int draw) {
    auto x = static_cast<std::uint64_t>(sample) * 0x9E3779B97F4A7C15ULL +
             static_cast<std::uint64_t>(axis * 4 + draw) * 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 29;
    return static_cast<double>(x >> 11) / 4503599627370496.0 - 1.0;  // 2^52
}

// Nearly normal, standard deviation 1: the sum of three uniforms in [-1, 1).
double noise(std::int64_t sample, int axis) {
    return uniform(sample, axis, 0) + uniform(sample, axis, 1) + uniform(sample, axis, 2);
}
}  // namespace

double FieldModel::nanotesla(std::int64_t sample, int axis, bool calibration) {
    const double t = static_cast<double>(sample) / 256.0;
    double value = kResidual[axis] + kAmplitude[axis] * std::sin(2.0 * std::numbers::pi * t / kPeriodSeconds[axis]) +
                   kDailyAmplitude[axis] * std::sin(2.0 * std::numbers::pi * t / kDaySeconds + kDailyPhase[axis]) +
                   kNoise * noise(sample, axis);
    if (calibration && sample % 256 < 128) value += kCalibration;
    return value;
}

std::int32_t FieldModel::count(std::int64_t sample, int axis, int gainCode, bool calibration) {
    const double counts = nanotesla(sample, axis, calibration) / kSensitivity * kGain[gainCode & 3];
    return static_cast<std::int32_t>(std::clamp(std::llround(counts), static_cast<long long>(kMin),
                                                static_cast<long long>(kMax)));
}

}  // namespace zuva::sim
