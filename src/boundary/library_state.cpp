// SPDX-License-Identifier: MIT
#include "boundary/library_state.h"

#include <cstring>
#include <new>

namespace velophon {

// Initialised at build time (constant initialisation), so it is ready ahead
// of every constructor and load hook of the library, and the pages of the
// buffers a run never uses are never touched.
constinit LibraryState state;

void restoreLoadState()
{
    state.~LibraryState();
    new (&state) LibraryState();
    // The areas outside the record go back to their zeros as well.
    std::memset(outputAreas, 0, sizeof(outputAreas));
    std::memset(echoHistoryAreas, 0, sizeof(echoHistoryAreas));
    std::memset(wideHistoryAreas, 0, sizeof(wideHistoryAreas));
}

}  // namespace velophon
