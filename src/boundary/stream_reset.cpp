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
    resetInput();
    resetDecoderState();
}

}  // namespace velophon
