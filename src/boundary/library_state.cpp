#include "boundary/library_state.h"

#include <new>

namespace velophon {

// Initialised ahead of every other constructor of the library: the shared
// object's load hook uses it, and hooks and objects of other files would
// otherwise run in an unspecified order.
__attribute__((init_priority(101))) LibraryState state;

void restoreLoadState()
{
    state.~LibraryState();
    new (&state) LibraryState();
}

}  // namespace velophon
