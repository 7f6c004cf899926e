// SPDX-License-Identifier: MIT
// The library's single state instance: one record per subsystem, so the
// owner of every field is visible from its type. Default member values are
// the values at library load.
#pragma once

#include "boundary/boundary_state.h"
#include "decode/decode_state.h"
#include "input/input_state.h"
#include "playback/playback_state.h"
#include "synthesis/synthesis_state.h"

namespace velophon {

struct LibraryState {
    BoundaryState boundary;
    InputState input;
    DecodeState decode;
    SynthesisState synthesis;
    PlaybackState playback;
};

extern LibraryState state;

// Puts every field back to its value at load (tests). No thread of the
// library may be running.
void restoreLoadState();

}  // namespace velophon
