// SPDX-License-Identifier: MIT
// How close a decoded stream comes to a reference: RMS difference, largest
// difference and PSNR over the values both have, as ISO/IEC 11172-4 measures.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velophon::test {

struct PcmAccuracy {
    double rms = 0;
    int32_t largest = 0;
    double psnr = 0;
};

PcmAccuracy comparePcm(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded);

// ISO/IEC 11172-4 limited accuracy: RMS below 2^-11 / sqrt(12) of full scale (about 4.62 steps).
inline const double limitedAccuracyRms = 32768.0 / 2048.0 / std::sqrt(12.0);

}  // namespace velophon::test
