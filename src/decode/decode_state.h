// SPDX-License-Identifier: MIT
// State of frame decoding: header and layout, Layer I/II arrays, Layer III.
#pragma once

#include "decode/frame_header.h"
#include "decode/layer12_state.h"
#include "decode/layer3_state.h"

namespace velophon {

struct DecodeState {
    FrameState frame;
    Layer12State layer12;
    Layer3State layer3;
};

}  // namespace velophon
