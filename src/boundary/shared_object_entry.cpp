// Load and unload of libvelophon.so are the library's process attach and
// detach. Only the shared library has this file: the static archive used by
// the tests leaves the calls to the tests.
#include "boundary/library_entry.h"

namespace {

__attribute__((constructor)) void onLoad() { velophon::libraryEntry(velophon::processAttach); }
__attribute__((destructor)) void onUnload() { velophon::libraryEntry(velophon::processDetach); }

}  // namespace
