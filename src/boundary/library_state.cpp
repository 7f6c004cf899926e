// SPDX-License-Identifier: MIT
#include "boundary/library_state.h"

namespace velophon {

// Initialised at build time (constant initialisation), so it is ready ahead
// of every constructor and load hook of the library, and the pages of the
// buffers a run never uses are never touched.
constinit LibraryState state;

}  // namespace velophon
