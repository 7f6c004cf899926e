// SPDX-License-Identifier: MIT
// Hooks for tests of code that uses the platform layer. They exist only in
// the static archive the tests link (built with VELOPHON_TEST_HOOKS), never
// in the shared library.
#pragma once

#include <cstddef>

#include "platform/os_types.h"

namespace velophon::platform {

// After `successes` more successful GlobalAlloc calls, every GlobalAlloc
// fails (returns nullptr) until clearGlobalAllocFailure.
void failGlobalAllocAfter(unsigned successes);
void clearGlobalAllocFailure();
// Blocks from GlobalAlloc that have not been freed yet.
size_t liveGlobalAllocations();

// Adds offsetMs to GetTickCount and timeGetTime (0: the plain clock), so a
// test can put the clocks just before their 32-bit wrap.
void setClockOffset(DWORD offsetMs);

}  // namespace velophon::platform
