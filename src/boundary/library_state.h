// SPDX-License-Identifier: MIT
// The library's state instance: one record per subsystem, so the
// owner of every field is visible from its type. Default member values are
// the values at library load.
#pragma once

#include "boundary/boundary_state.h"
#include "decode/decoder_instance.h"
#include "playback/playback_state.h"

namespace velophon {

// The exports' decoder instance, with the boundary and playback state around
// it; its input reads through the bound system layer.
struct LibraryState : DecoderInstance {
    constexpr LibraryState() { bindByteSource(*this, ByteSource{&input.source, readThroughSystemLayer}); }
    BoundaryState boundary;
    PlaybackState playback;
};

extern LibraryState state;

}  // namespace velophon
