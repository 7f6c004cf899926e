// SPDX-License-Identifier: MIT
#include "decode/frame_drivers.h"

#include "decode/decoder_instance.h"
#include "decode/frame_header.h"
#include "decode/layer1.h"
#include "decode/layer1_frame_plan.h"
#include "decode/layer2.h"
#include "decode/layer2_dequantise_scale.h"
#include "decode/layer2_read_plan.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "input/stream_damage.h"
#include "synthesis/layer3_granule_path.h"
#include "synthesis/output_channels.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {

namespace {

bool inputRanDry(const DecoderInstance& instance)
{
    return endOfStreamSeen(instance.input.ring);
}

void setLayout(DecoderInstance& instance, bool halfRate, OutputLayout full, OutputLayout half)
{
    instance.synthesis.polyphase.outputLayout = halfRate ? half : full;
}

// Synthesises block b of the subband buffer for the output channels the
// selection and the output ask for, at the cursor, and advances the cursor.
// The selection is read afresh for every block, so the host may change it
// mid-frame.
void synthesisePlannedBlock(DecoderInstance& instance, int b, int32_t channels, bool halfRate)
{
    SynthesisState& synthesis = instance.synthesis;
    int16_t* destination = synthesis.cursor.base + synthesis.cursor.valuesWritten;
    const int32_t oneChannel = halfRate ? 16 : 32;
    const ChannelPlan plan = planChannels(instance, channels);
    float* first = synthesis.subbands.block(0, b);
    float* second = synthesis.subbands.block(1, b);
    if (halfRate) {
        clearUpperSubbands(first);
        if (channels == 2) clearUpperSubbands(second);
    }

    if (plan.source == ChannelPlan::Source::Stereo) {
        synthesiseStereoBlock(instance, first, second, destination, halfRate);
        synthesis.cursor.valuesWritten += 2 * oneChannel;
        return;
    }
    // One channel synthesised: always history 0, whichever channel is heard,
    // so a switch between left and right keeps one continuous history.
    setLayout(instance, halfRate, OutputLayout::Mono, OutputLayout::HalfMono);
    if (plan.source == ChannelPlan::Source::Right) {
        synthesiseBlock(instance, second, 0, destination);
    } else {
        synthesiseBlock(instance, first, 0, destination);
        if (plan.source == ChannelPlan::Source::Mixed) {
            setLayout(instance, halfRate, OutputLayout::MixSecond, OutputLayout::HalfMixSecond);
            synthesiseBlock(instance, second, 1, destination);
        }
    }
    if (plan.toBoth) copyToBothChannels(instance, destination, oneChannel);
    synthesis.cursor.valuesWritten += plan.toBoth ? 2 * oneChannel : oneChannel;
}

int32_t decodeLayer1Frame(DecoderInstance& instance, int32_t channels, bool halfRate)
{
    readLayer1Allocation(instance);
    if (inputRanDry(instance)) return 0;
    readLayer1ScaleFactors(instance);
    if (inputRanDry(instance)) return 0;
    // The allocation and scale factors hold for the whole frame: the reads
    // and the constants of every subband are laid out once for 12 time slots.
    planLayer1Frame(instance);
    for (int slot = 0; slot < 12; ++slot) {
        readLayer1PlannedSamples(instance);
        if (inputRanDry(instance)) return 0;
        dequantiseScaleLayer1(instance);
        synthesisePlannedBlock(instance, 0, channels, halfRate);
    }
    return 1;
}

int32_t decodeLayer2Frame(DecoderInstance& instance, int32_t channels, bool halfRate)
{
    readLayer2Allocation(instance);
    if (inputRanDry(instance)) return 0;
    readLayer2ScaleFactors(instance);
    if (inputRanDry(instance)) return 0;
    // The allocation and scale factors hold for the whole frame: the reads
    // and the constants of every subband are laid out once for 12 granules.
    planLayer2Reads(instance);
    prepareLayer2Scaling(instance);
    for (int granule = 0; granule < 12; ++granule) {
        readLayer2PlannedSamples(instance);
        if (inputRanDry(instance)) return 0;
        dequantiseScaleLayer2(instance, granule / 4);
        for (int b = 0; b < 3; ++b) synthesisePlannedBlock(instance, b, channels, halfRate);
    }
    return 1;
}

int32_t decodeFrame(DecoderInstance& instance, bool halfRate)
{
    if (!findFrame(instance.input)) return 0;
    parseFrameHeader(instance);
    deriveFrameLayout(instance);
    noteFrameFound(instance.input.damage, instance.input.sync.bytesStepped,
                   frameBytesOf(instance.decode.frame.header));
    const int32_t channels = instance.decode.frame.layout.channels;
    if (inputRanDry(instance)) return 0;
    const FrameHeader& header = instance.decode.frame.header;
    // A Layer III frame at the reserved rate still stores its main
    // data (the Layer III path skips its granules), so the next frames stay
    // in step.
    const bool storesMainData = header.layer == 3 && header.bitrateIndex != 0 && header.bitrateIndex != 15;
    if (!isDecodableHeader(instance, header) && !storesMainData) {
        // Never decoded as something else: the frame gives no output, and
        // the sync search steps over its bytes to the next frame.
        instance.decode.frame.skippedFrames.fetch_add(1, std::memory_order_relaxed);
        noteFrameSkipped(instance.input.damage);
        return 1;
    }
    // Only a Layer III first frame can be an Info frame (its path looks).
    if (header.layer != 3) instance.synthesis.gapless.firstFramePending = false;
    if (header.crcPresent) readCrcWord(instance.input);

    switch (header.layer) {
        case 1:
            return decodeLayer1Frame(instance, channels, halfRate);
        case 2:
            return decodeLayer2Frame(instance, channels, halfRate);
        case 3:
            return decodeLayer3Frame(instance, halfRate);
        default:
            return 1;
    }
}

}  // namespace

int32_t decodeFrameFullRate(DecoderInstance& instance)
{
    return decodeFrame(instance, false);
}

int32_t decodeFrameHalfRate(DecoderInstance& instance)
{
    return decodeFrame(instance, true);
}

}  // namespace velophon
