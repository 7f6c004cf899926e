// SPDX-License-Identifier: MIT
#include "decode/layer12_state.h"

#include "boundary/library_state.h"

namespace velophon {

void resetLayerState()
{
    state.decode.layer12 = Layer12State{};
    state.synthesis.subbands = SubbandBuffer{};
}

}  // namespace velophon
