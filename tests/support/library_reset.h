// SPDX-License-Identifier: MIT
// Puts the library back to its state at load, between tests: the instance
// and everything the library keeps beside it.
#pragma once

#include "boundary/library_state.h"

namespace velophon {

// Every field of the instance back to its value at load, and with it the
// state outside the instance: the system layer bound to liblombrix, no
// scripted device (open ones are dropped without callbacks), the output
// backend chosen again from VELOPHON_OUTPUT with every remembered volume
// full and no device failure noted, the clocks without offset, allocations
// that do not fail, and the synthesis forms picked at load. No thread of the
// library may be running. A test binds its fakes, installs its devices and
// selects its forms after this call.
void restoreLoadState();

}  // namespace velophon

namespace velophon::platform {

// Reads VELOPHON_OUTPUT again and makes its backend serve the next calls of
// the wave-output service (also leaves the scripted device).
void reselectOutputBackend();

}  // namespace velophon::platform
