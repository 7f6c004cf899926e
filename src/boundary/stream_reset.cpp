#include "boundary/stream_reset.h"

#include "boundary/library_state.h"
#include "decode/layer12_state.h"
#include "input/input_ring.h"

namespace velophon {

void resetDecoderState()
{
    // Each decoding stage clears its own per-stream state here.
    resetLayerState();
}

void resetStreamState()
{
    // In this order: end flags and the PCM cursor, the input, the synthesis
    // restart, the decoder state, the reservoir and the echo.
    state.synthesis.cursor.valuesWritten = 0;
    resetInput();
    state.synthesis.polyphase.restartPending.store(true, std::memory_order_release);
    resetDecoderState();
}

}  // namespace velophon
