// SPDX-License-Identifier: MIT
// Layer III stereo processing of one granule: mid/side and intensity stereo,
// or a plain copy of the dequantised channels.
#pragma once

#include <cstdint>

#include "decode/layer3_scale_factors.h"

namespace velophon {

struct DecoderInstance;

// Position 7 marks a line that is not intensity-coded.
constexpr int32_t notIntensityCoded = 7;

struct StereoMode {
    bool midSide = false;
    bool intensity = false;
};

// From the header: both tools exist only in joint stereo (mode 1); bit 1 of
// modeExtension switches mid/side on, bit 0 intensity.
StereoMode stereoModeOf(int32_t mode, int32_t modeExtension);

struct StereoState {
    int32_t intensityPosition[576] = {};
    float intensityRatio[576] = {};
    // At the lower rates: the gains of the left and right channel of each
    // intensity-coded line (whose position is then 0).
    double intensityGain[2][576] = {};
    float spectrum[2][576] = {};  // StereoSpectrum
    // Run processStereo for every granule instead of the fast form for two
    // channels without intensity stereo (same values), so that tests can
    // compare the two on whole streams.
    bool plainForm = false;
};

// Turns the two dequantised channels of a granule into StereoSpectrum
// (state.spectrum). The intensity-coded lines are found from the right
// channel and take their positions from rightFactors; the layout (long,
// short, mixed) is that of channel 0's granule. Positions 0..6 are
// intensity-coded; 7 and the invalid 8..15 take the plain or mid/side path.
// With one channel, channel 0 is copied and channel 1 is zero. At the lower
// rates (lowerRate) a band's position is intensity-coded unless it equals the
// band's illegal position in rightFactors, and gives the gains of the lower
// rates' position steps (rightFactors.intensityScale).
void processStereo(const float dequantised[2][576], StereoState& state, const ScaleFactors& rightFactors,
                   const GranuleInfo& granuleOfChannel0, StereoMode mode, int32_t channels, int32_t rateTable,
                   bool lowerRate = false);

// processStereo for two channels without intensity stereo (mode.intensity
// false), as straight loops over the lines that the compiler vectorises: the
// same sums and products in double, the same state left behind.
void processStereoWithoutIntensity(const float dequantised[2][576], StereoState& state, bool midSide);

// The granule path's step after both channels are dequantised: processes
// state's DequantSpectrum into StereoSpectrum with the frame's header and
// layout and granule's channel-0 side information.
void processGranuleStereo(DecoderInstance& instance, int granule);

// Zeroes StereoSpectrum and the intensity work arrays (decoder reset).
void clearStereoState(StereoState& stereo);

}  // namespace velophon
