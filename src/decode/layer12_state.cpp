// SPDX-License-Identifier: MIT
#include "decode/layer12_state.h"

#include "decode/decoder_instance.h"

namespace velophon {

// Replaces the layer arrays, with their plans, and the subband buffer by newly constructed ones.
void resetLayerState(DecoderInstance& instance)
{
    instance.decode.layer12 = Layer12State{};
    instance.synthesis.subbands = SubbandBuffer{};
}

}  // namespace velophon
