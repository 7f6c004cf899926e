// SPDX-License-Identifier: MIT
#include "synthesis/gapless_trim.h"

#include <algorithm>
#include <cstring>

#include "decode/decoder_instance.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

namespace {

// Numbers decoded samples along the stream and cuts each granule to the window from the later of
// keepFrom and resumeFrom up to keepUntil. beginGaplessStream or resumeGaplessAt sets that window,
// and trimGranule then moves nextSample on by one granule per call. Samples decoded but not placed
// must go through countUnplacedSamples, or later cuts shift.
constexpr int32_t granuleSamples = 576;

}  // namespace

// The old window and nextSample stay in place; positionKnown being false keeps trimGranule from
// applying them.
void expectFirstFrame(GaplessTrim& g)
{
    g.firstFramePending = true;
    g.positionKnown = false;
    g.resumeFrom = 0;
    g.firstFrameTag = InfoTag{};
}

void forgetGaplessPosition(GaplessTrim& gapless)
{
    gapless.firstFramePending = false;
    gapless.positionKnown = false;
}

void beginGaplessStream(GaplessTrim& g, const InfoTag& tag, int32_t samplesPerFrame)
{
    g.firstFrameTag = tag;
    g.positionKnown = tag.encoderTag;
    g.nextSample = 0;
    g.keepFrom = int64_t{tag.encoderDelay} + decoderDelaySamples;
    g.keepUntil = std::numeric_limits<int64_t>::max();
    g.resumeFrom = 0;
    // Without a frame count the end is not known: nothing is dropped there.
    if (tag.frames != 0) {
        // The padding covers the decoder's lag first: padding 1000 drops 471 samples, so 100
        // frames of 1152 end at 114729. Padding under 529 drops none.
        const int64_t dropped = std::max<int64_t>(0, int64_t{tag.encoderPadding} - decoderDelaySamples);
        g.keepUntil = int64_t{tag.frames} * samplesPerFrame - dropped;
    }
}

void resumeGaplessAt(GaplessTrim& g, int64_t samplesBefore, int64_t delay, int64_t length, int64_t targetMs,
                     int32_t rateHz)
{
    g.firstFramePending = false;
    g.positionKnown = true;
    g.nextSample = samplesBefore;
    g.keepFrom = delay + decoderDelaySamples;
    g.keepUntil = g.keepFrom + length;
    // Multiplying first keeps the milliseconds: 1500 ms at 44100 Hz lies 66150 samples after
    // keepFrom.
    g.resumeFrom = targetMs >= 0 && rateHz > 0 ? g.keepFrom + targetMs * rateHz / 1000 : 0;
}

int32_t trimGranule(DecoderInstance& instance, int16_t* at, int32_t values, int32_t outputChannels,
                    bool halfRate)
{
    GaplessTrim& g = instance.synthesis.gapless;
    const int64_t first = g.nextSample;
    // Advanced before the early returns, so numbering holds if the host switches trimming on
    // mid-stream.
    g.nextSample += granuleSamples;
    if (!g.positionKnown || g.enabled.load(std::memory_order_relaxed) == 0) return values;
    const int64_t keepFrom = std::max(g.keepFrom, g.resumeFrom);
    if (first >= keepFrom && first + granuleSamples <= g.keepUntil) return values;

    // Output sample k is stream sample first + k, or first + 2k + 1 at half
    // rate (the odd synthesis outputs).
    const int64_t step = halfRate ? 2 : 1;
    const int64_t offset = halfRate ? 1 : 0;
    const int64_t samples = values / outputChannels;
    auto firstAtOrAfter = [&](int64_t stream) {
        // Rounds up: at half rate with first 576, stream sample 1105 gives k = 264.
        const int64_t k = (stream - first - offset + step - 1) / step;
        return std::clamp<int64_t>(k, 0, samples);
    };
    const int64_t keepBegin = keepFrom <= first ? 0 : firstAtOrAfter(keepFrom);
    // Keeps the count from going negative when the end precedes the beginning.
    const int64_t keepEnd = std::max(keepBegin, firstAtOrAfter(g.keepUntil));
    const int64_t kept = (keepEnd - keepBegin) * outputChannels;
    // A cut at the end alone needs no move, just a smaller count.
    if (keepBegin != 0 && kept != 0) {
        // In the 4-byte output formats the values lie 4 bytes apart.
        const size_t size = static_cast<size_t>(bytesPerValue(instance.synthesis.precise.format));
        uint8_t* bytes = static_cast<uint8_t*>(valueAddress(instance, at));
        std::memmove(bytes, bytes + static_cast<size_t>(keepBegin * outputChannels) * size,
                     static_cast<size_t>(kept) * size);
    }
    return static_cast<int32_t>(kept);
}

void countUnplacedSamples(GaplessTrim& gapless, int32_t samples)
{
    gapless.nextSample += samples;
}

}  // namespace velophon
