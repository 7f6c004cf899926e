// SPDX-License-Identifier: MIT
#include "decode/layer3_stereo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "decode/decoder_instance.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

namespace {

// Slightly below pi / 12, so position 6 stays under pi / 2 and its tangent is huge but positive
// and finite.
constexpr double piOver12 = 0.2617993877991492;
// Single precision, widened to double where it is used. Both stereo forms must share this value to
// produce equal results.
constexpr float inverseSqrt2 = 0.70710677f;

// Serves both rules: MPEG-1 stores the raw position, the lower rates store only 0 or 7.
bool isIntensityCoded(int32_t position)
{
    return position >= 0 && position < notIntensityCoded;
}

// How positions are read: MPEG-1 (0..6 coded, as a ratio), or the lower
// rates (any position but the band's illegal one, as two channel gains).
struct PositionRule {
    bool lowerRate = false;
    int32_t intensityScale = 0;
};

void assignPosition(StereoState& s, int32_t line, int32_t position, int32_t illegal, PositionRule rule)
{
    if (!rule.lowerRate) {
        // Stored even when it is 7 or more. The ratio then keeps an old value, which is not used
        // because processStereo tests the position first.
        s.intensityPosition[line] = position;
        if (isIntensityCoded(position))
            s.intensityRatio[line] = static_cast<float>(std::tan(position * piOver12));
        return;
    }
    if (position == illegal) {
        s.intensityPosition[line] = notIntensityCoded;
        return;
    }
    // Each step halves (intensity_scale 1) or quarters the power of one
    // channel: odd positions lower the left, even ones the right.
    const double step = rule.intensityScale != 0 ? 0.5 : 0.25;
    // Only a marker for "coded". The real position survives in the gains, so a raw position of 7
    // or more is valid at the lower rates.
    s.intensityPosition[line] = 0;
    // With step 0.5, position 3 gives left 2^(-0.5 x 2) = 0.5 and right 1; position 4 gives left 1
    // and right 0.5. Position 0 leaves both at 1.
    s.intensityGain[0][line] = (position & 1) != 0 ? std::exp2(-step * ((position + 1) / 2)) : 1.0;
    s.intensityGain[1][line] = (position & 1) == 0 ? std::exp2(-step * (position / 2)) : 1.0;
}

// Copies the fields of both rules, so the caller need not know which applies. A source line marked
// 7 passes that mark on.
void copyPosition(StereoState& s, int32_t line, int32_t from)
{
    s.intensityPosition[line] = s.intensityPosition[from];
    s.intensityRatio[line] = s.intensityRatio[from];
    s.intensityGain[0][line] = s.intensityGain[0][from];
    s.intensityGain[1][line] = s.intensityGain[1][from];
}

// The highest line among first..0 holding a value other than +0 and -0, or
// none when all are zero.
int32_t lastNonzero(const float* values, int32_t first, int32_t none)
{
    for (int32_t i = first; i >= 0; --i) {
        if (values[i] != 0.0f) return i;
    }
    return none;
}

// The first long band starting above line p.
int32_t firstLongBandAbove(const ScaleFactorBands& bands, int32_t p)
{
    // The band containing p is itself excluded: p = 0 gives band 1, while p = -1 gives band 0. A p
    // in the last band gives 22, for which assignLongBands has nothing to do.
    int32_t b = 0;
    while (b < 22 && bands.longBound[b] <= p) ++b;
    return b;
}

void assignLongBands(StereoState& s, const ScaleFactorBands& bands, const ScaleFactors& factors,
                     int32_t firstBand, int32_t lastBand, PositionRule rule)
{
    for (int32_t band = firstBand; band <= lastBand; ++band) {
        for (int32_t line = bands.longBound[band]; line < bands.longBound[band + 1]; ++line) {
            assignPosition(s, line, factors.longFactors[band], factors.longIllegal[band], rule);
        }
    }
}

// Short bands of one window: scans from band 12 down to lowestBand for the
// right channel's highest nonzero line, assigns the bands above it up to 11
// and lets band 12 follow band 11. Returns the first intensity-coded band.
int32_t assignShortWindow(StereoState& s, const float* right, const ScaleFactorBands& bands,
                          const ScaleFactors& factors, int32_t window, int32_t lowestBand, PositionRule rule)
{
    // The spectrum is not yet reordered: each short band starts at 3 x bound[band] and holds all
    // of window 0's lines, then window 1's, then window 2's.
    const int32_t* bound = bands.shortBound;
    auto width = [bound](int32_t band) { return bound[band + 1] - bound[band]; };

    // lowestBand - 1 stands for "nothing found". It also ends the band loop as soon as it changes,
    // and makes start equal lowestBand when the window is all zero.
    int32_t last = lowestBand - 1;
    for (int32_t band = 12; band >= lowestBand && last == lowestBand - 1; --band) {
        const int32_t top = 3 * bound[band] + (window + 1) * width(band) - 1;
        for (int32_t k = 0; k < width(band); ++k) {
            if (right[top - k] != 0.0f) {
                last = band;
                break;
            }
        }
    }

    const int32_t start = last + 1;
    for (int32_t band = start; band <= 11; ++band) {
        const int32_t first = 3 * bound[band] + window * width(band);
        for (int32_t k = 0; k < width(band); ++k)
            assignPosition(s, first + k, factors.shortFactors[window][band],
                           factors.shortIllegal[window][band], rule);
    }
    // Band 11 must be assigned before this copy. If the highest nonzero line lies in band 11 or
    // 12, the loop above did nothing and band 11 still holds the 7 that processStereo filled in,
    // so band 12 is not intensity-coded either.
    const int32_t band11Line = 3 * bound[11] + window * width(11);
    const int32_t band12First = 3 * bound[12] + window * width(12);
    for (int32_t k = 0; k < width(12); ++k) copyPosition(s, band12First + k, band11Line);
    return start;
}

void findIntensityLines(StereoState& s, const float* right, const ScaleFactors& factors, const GranuleInfo& g,
                        const ScaleFactorBands& bands, PositionRule rule)
{
    const bool shortGranule = isShortGranule(g);
    if (shortGranule && g.mixedBlock == 1) {
        int32_t maxStart = 0;
        for (int32_t window = 0; window < 3; ++window) {
            // Each window finds its own start, so the same band can be intensity-coded in one
            // window and not in another.
            maxStart = std::max(maxStart, assignShortWindow(s, right, bands, factors, window, 3, rule));
        }
        // Equal to 3 only when the right channel's short bands are zero in all three windows. A
        // nonzero line in any of them keeps the long bands below out of intensity coding.
        if (maxStart <= 3) {
            // MPEG-1 scans from line 53 as it always has; the lower rates
            // from the last line of the mixed block's long bands.
            const int32_t top = rule.lowerRate ? bands.longBound[bands.mixedLongBands] - 1 : 53;
            // Here an all-zero range yields -1, so even band 0 can be intensity-coded.
            const int32_t p = lastNonzero(right, top, -1);
            assignLongBands(s, bands, factors, firstLongBandAbove(bands, p), bands.mixedLongBands - 1, rule);
        }
    } else if (shortGranule) {
        for (int32_t window = 0; window < 3; ++window)
            assignShortWindow(s, right, bands, factors, window, 0, rule);
    } else {
        // No nonzero line counts as one at line 0, so band 0 is never intensity-coded here.
        const int32_t p = lastNonzero(right, 575, 0);
        assignLongBands(s, bands, factors, firstLongBandAbove(bands, p), 20, rule);
        // Band 21 follows band 20, including its mark of 7 when band 20 was not assigned.
        for (int32_t line = bands.longBound[21]; line < 576; ++line)
            copyPosition(s, line, bands.longBound[20]);
    }
}

}  // namespace

StereoMode stereoModeOf(int32_t mode, int32_t modeExtension)
{
    StereoMode m;
    m.midSide = mode == 1 && (modeExtension & 2) != 0;
    m.intensity = mode == 1 && (modeExtension & 1) != 0;
    return m;
}

void processStereo(const float dequantised[2][576], StereoState& s, const ScaleFactors& rightFactors,
                   const GranuleInfo& granuleOfChannel0, StereoMode mode, int32_t channels, int32_t rateTable,
                   bool lowerRate)
{
    // Must come before the search: lines it does not reach keep 7 and take the plain or mid/side
    // path, and the copies into the top bands rely on it.
    std::fill(std::begin(s.intensityPosition), std::end(s.intensityPosition), notIntensityCoded);
    if (channels == 2 && mode.intensity) {
        findIntensityLines(s, dequantised[1], rightFactors, granuleOfChannel0, scaleFactorBands[rateTable],
                           PositionRule{lowerRate, rightFactors.intensityScale});
    }

    for (auto& channel : s.spectrum) std::fill(std::begin(channel), std::end(channel), 0.0f);

    if (channels != 2) {
        std::copy(dequantised[0], dequantised[0] + 576, s.spectrum[0]);
        return;
    }
    for (int32_t i = 0; i < 576; ++i) {
        const double m = dequantised[0][i];
        const double side = dequantised[1][i];
        // The choice is made per line, so with both tools on, the intensity-coded lines use
        // channel 0 alone and the rest are still decoded as mid/side.
        if (!isIntensityCoded(s.intensityPosition[i])) {
            if (mode.midSide) {
                s.spectrum[0][i] = static_cast<float>((m + side) * static_cast<double>(inverseSqrt2));
                s.spectrum[1][i] = static_cast<float>((m - side) * static_cast<double>(inverseSqrt2));
            } else {
                s.spectrum[0][i] = dequantised[0][i];
                s.spectrum[1][i] = dequantised[1][i];
            }
        } else if (lowerRate) {
            s.spectrum[0][i] = static_cast<float>(m * s.intensityGain[0][i]);
            s.spectrum[1][i] = static_cast<float>(m * s.intensityGain[1][i]);
        } else {
            // The ratio is left to right and the two shares add up to m. Position 0 (r = 0) puts
            // everything in the right channel, position 3 (r = 1) gives each half, and position 6
            // nearly everything to the left.
            const double r = s.intensityRatio[i];
            s.spectrum[0][i] = static_cast<float>(m * r / (1.0 + r));
            s.spectrum[1][i] = static_cast<float>(m * 1.0 / (1.0 + r));
        }
    }
}

void processStereoWithoutIntensity(const float dequantised[2][576], StereoState& s, bool midSide)
{
    // Not needed for the sums below, but leaves the same positions behind as processStereo does.
    std::fill(std::begin(s.intensityPosition), std::end(s.intensityPosition), notIntensityCoded);
    if (!midSide) {
        std::copy(dequantised[0], dequantised[0] + 576, s.spectrum[0]);
        std::copy(dequantised[1], dequantised[1] + 576, s.spectrum[1]);
        return;
    }
    const double scale = inverseSqrt2;
    for (int32_t i = 0; i < 576; ++i) {
        const double m = dequantised[0][i];
        const double side = dequantised[1][i];
        s.spectrum[0][i] = static_cast<float>((m + side) * scale);
        s.spectrum[1][i] = static_cast<float>((m - side) * scale);
    }
}

void processGranuleStereo(DecoderInstance& instance, int granule)
{
    const FrameState& frame = instance.decode.frame;
    const int32_t rate = frame.layout.rateTable;
    if (rate < 0) return;  // no band table: the granule path skips such frames
    Layer3State& layer3 = instance.decode.layer3;
    const StereoMode mode = stereoModeOf(frame.header.mode, frame.header.modeExtension);
    // One channel must go through processStereo, since the fast form reads both channels and would
    // not zero the second.
    if (frame.layout.channels == 2 && !mode.intensity && !layer3.stereo.plainForm) {
        processStereoWithoutIntensity(layer3.dequant.spectrum, layer3.stereo, mode.midSide);
        return;
    }
    processStereo(layer3.dequant.spectrum, layer3.stereo, layer3.scaleFactors[1],
                  layer3.sideInfo.granules[0][granule],
                  stereoModeOf(frame.header.mode, frame.header.modeExtension), frame.layout.channels, rate,
                  frame.layout.granules == 1);
}

void clearStereoState(StereoState& stereo)
{
    // Although 0 counts as intensity-coded, both forms refill the positions with 7 before reading
    // them. plainForm is a setting and survives the clear.
    std::fill(std::begin(stereo.intensityPosition), std::end(stereo.intensityPosition), 0);
    std::fill(std::begin(stereo.intensityRatio), std::end(stereo.intensityRatio), 0.0f);
    for (auto& gains : stereo.intensityGain) std::fill(std::begin(gains), std::end(gains), 0.0);
    for (auto& channel : stereo.spectrum) std::fill(std::begin(channel), std::end(channel), 0.0f);
}

}  // namespace velophon
