// SPDX-License-Identifier: MIT
#include "boundary/stream_reset.h"

#include <algorithm>
#include <iterator>

#include "boundary/library_state.h"
#include "decode/layer12_state.h"
#include "input/input_ring.h"
#include "input/stream_damage.h"
#include "playback/echo.h"
#include "synthesis/gapless_trim.h"

namespace velophon {

void resetDecoderState()
{
    // Each decoding stage clears its own per-stream state here.
    resetLayerState();
    state.decode.frame.skippedFrames.store(0, std::memory_order_relaxed);
    Layer3State& layer3 = state.decode.layer3;
    layer3.sideInfo = SideInfo{};
    for (ScaleFactors& factors : layer3.scaleFactors) factors = ScaleFactors{};
    for (float& value : layer3.gatherBlock) value = 0.0f;
    state.input.reservoir.frameStart = 0;
    // The sample buffers of the spectrum stages; the overlap store is cleared
    // through its reset request, the power tables are rebuilt on stream open.
    clearDequantSpectrum(layer3.dequant);
    clearStereoState(layer3.stereo);
    std::fill(std::begin(layer3.reorder.spectrum), std::end(layer3.reorder.spectrum), 0.0f);
    std::fill(std::begin(layer3.antialias.spectrum), std::end(layer3.antialias.spectrum), 0.0f);
    std::fill(std::begin(layer3.hybrid.output), std::end(layer3.hybrid.output), 0.0f);
}

void resetStreamState()
{
    // In this order: end flags and the PCM cursor, the input, the synthesis
    // restart, the decoder state, the reservoir and the echo.
    state.playback.feeder.endReached.store(0);
    state.playback.feeder.fillRunning.store(0);
    state.synthesis.cursor.valuesWritten = 0;
    state.playback.feeder.carriedValues = 0;
    resetInput();
    // The input starts over: a change of sampling rate is met again where it is.
    state.input.sync.changedRate.store(0, std::memory_order_relaxed);
    restartDamageWatch();
    state.synthesis.polyphase.restartPending.store(true, std::memory_order_release);
    resetDecoderState();
    state.input.reservoir.reset();
    clearEcho();
    // Decoding starts over; the first frame found may be an Info frame.
    expectFirstFrame();
}

}  // namespace velophon
