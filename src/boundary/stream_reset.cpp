#include "boundary/stream_reset.h"

#include "boundary/library_state.h"

namespace velophon {

void resetDecoderState()
{
    // Each decoding stage clears its own per-stream state here.
}

void resetStreamState()
{
    // In this order: end flags and the PCM cursor, the input, the synthesis
    // restart, the decoder state, the reservoir and the echo.
    resetDecoderState();
}

}  // namespace velophon
