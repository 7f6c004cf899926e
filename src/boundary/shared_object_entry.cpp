// SPDX-License-Identifier: MIT
// Load and unload of libvelophon.so are the library's process attach and
// detach. Only the shared library has this file: the static archive used by
// the tests leaves the calls to the tests.
#include <dlfcn.h>

#include <type_traits>

#include "boundary/library_entry.h"
#include "input/system_layer.h"

namespace {

// The system layer's functions as liblombrix itself defines them, looked up
// through its own module handle: a host that defines a function of the same
// name (its own sysReadStream, say) must not be called in their place, as the
// process-wide binding of the names would do. What cannot be looked up keeps
// the binding made at link time.
void bindOwnSystemLayer()
{
    void* module = dlopen("liblombrix.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return;
    velophon::SystemLayer table = velophon::boundSystemLayer;
    auto take = [module](auto& entry, const char* name) {
        if (void* address = dlsym(module, name))
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
    };
    take(table.probeStream, "sysProbeStream");
    take(table.queryStream, "sysQueryStream");
    take(table.openStream, "sysOpenStream");
    take(table.readStream, "sysReadStream");
    take(table.closeStream, "sysCloseStream");
    take(table.passThrough, "sysPassThrough");
    take(table.notify, "sysNotify");
    take(table.queuedAmount, "sysQueuedAmount");
    take(table.shouldDefer, "sysShouldDefer");
    take(table.scheduleFill, "sysScheduleFill");
    velophon::boundSystemLayer = table;
    dlclose(module);  // the reference NOLOAD took; the library stays loaded as our dependency
}

__attribute__((constructor)) void onLoad()
{
    bindOwnSystemLayer();
    velophon::libraryEntry(velophon::processAttach);
}
__attribute__((destructor)) void onUnload()
{
    velophon::libraryEntry(velophon::processDetach);
}

}  // namespace
