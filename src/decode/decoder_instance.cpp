// SPDX-License-Identifier: MIT
#include "decode/decoder_instance.h"

#include <algorithm>
#include <iterator>

#include "decode/layer12_state.h"
#include "decode/layer3_overlap.h"
#include "input/input_ring.h"
#include "input/stream_damage.h"
#include "synthesis/gapless_trim.h"

namespace velophon {

void resetDecoderState(DecoderInstance& instance)
{
    // Each decoding stage clears its own per-stream state here.
    resetLayerState(instance);
    instance.decode.frame.skippedFrames.store(0, std::memory_order_relaxed);
    Layer3State& layer3 = instance.decode.layer3;
    layer3.sideInfo = SideInfo{};
    for (ScaleFactors& factors : layer3.scaleFactors) factors = ScaleFactors{};
    for (float& value : layer3.gatherBlock) value = 0.0f;
    instance.input.reservoir.frameStart = 0;
    // The sample buffers of the spectrum stages; the overlap store is cleared
    // through its reset request, the power tables are rebuilt on stream open.
    clearDequantSpectrum(layer3.dequant);
    clearStereoState(layer3.stereo);
    std::fill(std::begin(layer3.reorder.spectrum), std::end(layer3.reorder.spectrum), 0.0f);
    std::fill(std::begin(layer3.antialias.spectrum), std::end(layer3.antialias.spectrum), 0.0f);
    std::fill(std::begin(layer3.hybrid.output), std::end(layer3.hybrid.output), 0.0f);
}

void beginDecoderStream(DecoderInstance& instance)
{
    // In this order: the PCM cursor, the input, the synthesis restart, the
    // decoder state, the reservoir.
    instance.synthesis.cursor.valuesWritten = 0;
    resetInput(instance.input);
    // The input starts over: a change of sampling rate is met again where it is.
    instance.input.sync.changedRate.store(0, std::memory_order_relaxed);
    restartDamageWatch(instance.input.damage);
    instance.synthesis.polyphase.restartPending.store(true, std::memory_order_release);
    resetDecoderState(instance);
    resetMainData(instance);
    // Decoding starts over; the first frame found may be an Info frame.
    expectFirstFrame(instance.synthesis.gapless);
}

void resetMainData(DecoderInstance& instance)
{
    instance.input.reservoir.reset();
    // Main data before the restart is gone: the overlap of the granules
    // decoded from it goes with it.
    requestOverlapReset(instance.decode.layer3.overlap);
}

void setChannelSelection(DecoderInstance& instance, int32_t code)
{
    ChannelSelect& select = instance.synthesis.channelSelect;
    switch (code) {
        case 0:
        case 1:
        case 3:
            select.monoOutput.store(1);
            select.selectedChannel.store(code);
            break;
        default:
            select.monoOutput.store(0);
            select.selectedChannel.store(2);
            break;
    }
}

int32_t outputChannelCount(const DecoderInstance& instance)
{
    if (instance.synthesis.channelSelect.monoOutput.load() != 0) return 1;
    return isTwoChannelMode(instance.decode.frame.header.mode) != 0 ? 2 : 1;
}

}  // namespace velophon
