#pragma once

#include <cstdint>

namespace zuva::sim {

// The field a compensated variometer sees, in counts of the unit's converter for the
// sensitivity the README and the default settings use (2.393E-5 nT per bit at gain 1,
// a range of about +-200 nT): on each axis a residual of some nT left by the
// compensation, a slow variation of a few nT (periods of some minutes), a daily
// variation of tens of nT (a day's period from the start), a noise of about 20 pT,
// and while calibration is on a 1 Hz square pulse of 10 nT. Multiplied by the gain
// and held within the 24-bit range, as the unit's converter would.
class FieldModel {
public:
    // nT per count at gain 1 (the settings' default "sensitivity").
    static constexpr double kSensitivity = 2.393e-5;

    // sample: number of the 1/256 s slice since the start; axis 0..2 for Bx, By, Bz.
    static std::int32_t count(std::int64_t sample, int axis, int gainCode, bool calibration);
    // The same field in nT, before the converter (no gain, no rounding, no limit).
    static double nanotesla(std::int64_t sample, int axis, bool calibration);
};

}  // namespace zuva::sim
