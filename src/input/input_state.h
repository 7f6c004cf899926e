// SPDX-License-Identifier: MIT
// State of stream input: the input ring, the bit reader and sync pattern,
// the Layer III main-data reservoir.
#pragma once

#include "input/bit_reader_state.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "input/main_data_reservoir.h"
#include "input/stream_damage.h"
#include "input/stream_source.h"

namespace velophon {

struct InputState {
    InputRing ring;
    StreamSource source;
    BitReader reader;
    SyncPattern sync;
    MainDataReservoir reservoir;
    StreamDamage damage;
};

}  // namespace velophon
