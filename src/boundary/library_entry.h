// SPDX-License-Identifier: MIT
// Library load and unload: the feeder thread's event and thread.
#pragma once

#include <cstdint>

namespace velophon {

enum LibraryEntryReason : int32_t {
    processDetach = 0,
    processAttach = 1,
    threadAttach = 2,
    threadDetach = 3,
};

// Process attach creates the fill event and the feeder thread on the first
// attachment; the detach that brings the count back to zero ends the thread
// and closes both handles. Returns 1 for every reason.
int32_t libraryEntry(int32_t reason);

}  // namespace velophon
