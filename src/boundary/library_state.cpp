#include "boundary/library_state.h"

#include <new>

namespace velophon {

LibraryState state;

void restoreLoadState()
{
    state.~LibraryState();
    new (&state) LibraryState();
}

}  // namespace velophon
