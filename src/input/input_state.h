// State of stream input: the input ring, the bit reader and sync pattern,
// the Layer III main-data reservoir.
#pragma once

namespace velophon {

struct InputState {
};

}  // namespace velophon
