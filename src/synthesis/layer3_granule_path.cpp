// SPDX-License-Identifier: MIT
#include "synthesis/layer3_granule_path.h"

#include <algorithm>

#include "decode/decoder_instance.h"
#include "decode/layer3_antialias.h"
#include "decode/layer3_dequantise.h"
#include "decode/layer3_huffman.h"
#include "decode/layer3_hybrid.h"
#include "decode/layer3_reorder.h"
#include "decode/layer3_scale_factors.h"
#include "decode/layer3_side_info.h"
#include "decode/layer3_stereo.h"
#include "input/input_ring.h"
#include "input/main_data_reservoir.h"
#include "synthesis/first_frame_tag.h"
#include "synthesis/gapless_trim.h"
#include "synthesis/layer3_time_slots.h"
#include "synthesis/output_channels.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {

namespace {

constexpr int32_t timeSlots = 18;

// One synthesiseGranule call of a granule's selection plan.
struct GranuleCall {
    int channel;
    OutputLayout layout;
};

// The calls, block stride and cursor advance of one granule (full rate;
// halved at half rate), from the channel selection read afresh and the
// output's channels. A single channel copied to both output channels is
// synthesised 64 values apart and then spread into pairs.
struct GranulePlan {
    GranuleCall calls[2];
    int callCount;
    int32_t blockStride;
    int32_t advance;
    bool toBoth;
};

GranulePlan planGranule(DecoderInstance& instance, int32_t channels)
{
    using Source = ChannelPlan::Source;
    const ChannelPlan channelPlan = planChannels(instance, channels);
    const int32_t blockStride = channelPlan.toBoth ? 64 : 32;
    const int32_t advance = channelPlan.toBoth ? 1152 : 576;
    switch (channelPlan.source) {
        case Source::Stereo:
            return {{{0, OutputLayout::StereoFirst}, {1, OutputLayout::StereoSecond}}, 2, 64, 1152, false};
        case Source::Right:
            return {{{1, OutputLayout::Mono}, {}}, 1, blockStride, advance, channelPlan.toBoth};
        case Source::Mixed:
            return {{{0, OutputLayout::Mono}, {1, OutputLayout::MixSecond}},
                    2,
                    blockStride,
                    advance,
                    channelPlan.toBoth};
        case Source::Left:
            break;
    }
    return {{{0, OutputLayout::Mono}, {}}, 1, blockStride, advance, channelPlan.toBoth};
}

// The hybrid output of the subbands that half-rate output cannot carry, as
// zero before the synthesis (see clearUpperSubbands).
void clearUpperHybridSubbands(float* hybrid)
{
    std::fill(hybrid + timeSlots * halfRateSubbandCount, hybrid + timeSlots * subbandCount, 0.0f);
}

// The half-rate layouts follow the full-rate ones at the same distance.
OutputLayout atHalfRate(OutputLayout layout)
{
    return static_cast<OutputLayout>(static_cast<int32_t>(layout) + 4);
}

// Both channels of a stereo granule: each channel's spectrum through the
// hybrid filterbank and gathered, then the 18 blocks of both channels
// synthesised together, interleaved at the cursor.
void synthesiseStereoGranule(DecoderInstance& instance, int granule, bool halfRate)
{
    Layer3State& layer3 = instance.decode.layer3;
    for (int channel = 0; channel < 2; ++channel) {
        reorderChannel(instance, granule, channel);
        antialiasChannel(instance, granule, channel);
        hybridChannel(instance, granule, channel);
        if (halfRate) clearUpperHybridSubbands(layer3.hybrid.output);
        gatherTimeSlots(layer3.hybrid.output, layer3.gatheredSlots[channel]);
    }
    PcmCursor& cursor = instance.synthesis.cursor;
    int16_t* destination = cursor.base + cursor.valuesWritten;
    const int32_t blockStride = halfRate ? 32 : 64;
    for (int slot = 0; slot < timeSlots; ++slot) {
        synthesiseStereoBlock(instance, layer3.gatheredSlots[0][slot], layer3.gatheredSlots[1][slot],
                              destination, halfRate);
        destination += blockStride;
    }
    // As after the channel-by-channel path: the gather block holds the last block.
    for (int subband = 0; subband < 32; ++subband)
        layer3.gatherBlock[subband] = layer3.gatheredSlots[1][timeSlots - 1][subband];
}

}  // namespace

void synthesiseGranule(DecoderInstance& instance, int channel, int granule, int32_t blockStride,
                       bool halfRate)
{
    Layer3State& layer3 = instance.decode.layer3;
    reorderChannel(instance, granule, channel);
    antialiasChannel(instance, granule, channel);
    hybridChannel(instance, granule, channel);
    if (halfRate) clearUpperHybridSubbands(layer3.hybrid.output);

    // Frequency inversion: odd time slots of odd subbands change sign.
    float* hybrid = layer3.hybrid.output;
    for (int subband = 1; subband < 32; subband += 2) {
        for (int slot = 1; slot < timeSlots; slot += 2)
            hybrid[timeSlots * subband + slot] = -hybrid[timeSlots * subband + slot];
    }

    PcmCursor& cursor = instance.synthesis.cursor;
    int16_t* destination = cursor.base + cursor.valuesWritten;
    for (int slot = 0; slot < timeSlots; ++slot) {
        for (int subband = 0; subband < 32; ++subband)
            layer3.gatherBlock[subband] = hybrid[timeSlots * subband + slot];
        synthesiseBlock(instance, layer3.gatherBlock, channel, destination);
        destination += blockStride;
    }
}

int32_t decodeLayer3Frame(DecoderInstance& instance, bool halfRate)
{
    Layer3State& layer3 = instance.decode.layer3;
    SideInfo& sideInfo = layer3.sideInfo;
    MainDataReservoir& reservoir = instance.input.reservoir;

    GaplessTrim& gapless = instance.synthesis.gapless;
    const bool firstFrame = gapless.firstFramePending;
    FrameStartBytes frameStart = noteFrameStart(instance);
    if (firstFrame) captureFrameStart(instance, frameStart);

    readSideInfo(instance, sideInfo);
    if (endOfStreamSeen(instance.input.ring)) return 0;
    const int32_t storedFrom = reservoir.writePos;
    const int32_t mainBytes = mainDataSize(instance.decode.frame, instance.input.sync);
    const bool loaded = loadFrame(instance.input, mainBytes, sideInfo.mainDataBegin);
    const int32_t channels = instance.decode.frame.layout.channels == 1 ? 1 : 2;
    // Stream samples of one frame: two granules in MPEG-1, one at the lower rates.
    const int32_t frameSamples = instance.decode.frame.layout.granules * 576;
    if (firstFrame || mayBeJoinedInfoFrame(sideInfo, channels)) {
        // An Info frame is not audio: it is handled without output, and the
        // stream's samples are numbered from the frame after it. One met
        // later begins a stream joined to this one (files concatenated),
        // decoded on without a break; its tag then holds for what follows.
        gapless.firstFramePending = false;
        const InfoTag tag = readFrameTag(instance, frameStart, storedFrom, mainBytes);
        if (firstFrame || tag.present) beginGaplessStream(instance.synthesis.gapless, tag, frameSamples);
        if (tag.present) return 1;
    }
    // No scale-factor bands exist for the reserved rate; its main data is in
    // the reservoir, so the following frames stay in step.
    if (instance.decode.frame.header.sampleRateIndex == 3) {
        instance.decode.frame.skippedFrames.fetch_add(1, std::memory_order_relaxed);
        countUnplacedSamples(instance.synthesis.gapless, frameSamples);
        return 1;
    }
    // A frame whose main data begins before the bytes the reservoir holds
    // (the first frames of a stream cut from a longer one, or of one whose
    // decoding starts over in the middle) has nothing to decode its granules
    // from. It still keeps the stream's time: its granules go through the
    // stereo stage, the filterbank and the synthesis as granules without
    // spectral values, so the overlap and the synthesis history run on as
    // they would.
    const bool silent = !loaded;

    const FrameState& frame = instance.decode.frame;
    const bool lowerRate = frame.layout.granules == 1;
    const bool intensity = stereoModeOf(frame.header.mode, frame.header.modeExtension).intensity;
    for (int granule = 0; granule < frame.layout.granules; ++granule) {
        if (silent) clearDequantSpectrum(layer3.dequant);
        for (int channel = 0; channel < channels && !silent; ++channel) {
            const int32_t partStart = reservoir.bitsConsumed();
            if (lowerRate) {
                readLowerRateScaleFactors(instance, layer3.scaleFactors[channel],
                                          sideInfo.granules[channel][granule], intensity && channel == 1);
            } else {
                readScaleFactors(instance, layer3.scaleFactors, sideInfo, granule, channel);
            }
            decodeSpectrum(instance, sideInfo, channel, granule, partStart);
            dequantiseChannel(instance, granule, channel);
        }
        processGranuleStereo(instance, granule);

        const GranulePlan plan = planGranule(instance, channels);
        const int32_t scale = halfRate ? 2 : 1;
        const bool stereoOutput = plan.callCount == 2 && plan.calls[1].layout == OutputLayout::StereoSecond;
        if (stereoOutput) {
            synthesiseStereoGranule(instance, granule, halfRate);
        } else {
            for (int k = 0; k < plan.callCount; ++k) {
                const GranuleCall& call = plan.calls[k];
                instance.synthesis.polyphase.outputLayout = halfRate ? atHalfRate(call.layout) : call.layout;
                synthesiseGranule(instance, call.channel, granule, plan.blockStride / scale, halfRate);
            }
        }
        PcmCursor& cursor = instance.synthesis.cursor;
        if (plan.toBoth) {
            for (int slot = 0; slot < timeSlots; ++slot)
                copyToBothChannels(instance,
                                   cursor.base + cursor.valuesWritten + slot * plan.blockStride / scale,
                                   32 / scale);
        }
        cursor.valuesWritten +=
            trimGranule(instance, cursor.base + cursor.valuesWritten, plan.advance / scale,
                        stereoOutput || plan.toBoth ? 2 : 1, halfRate);
    }
    return 1;
}

}  // namespace velophon
