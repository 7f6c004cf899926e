// SPDX-License-Identifier: MIT
#include "platform/alsa_library.h"

#include <dlfcn.h>

namespace velophon::platform {

namespace {

const AlsaLibrary* loadAlsaLibrary()
{
    // Kept loaded for the life of the process: its configuration and
    // plugins stay in use by every PCM opened later.
    void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static AlsaLibrary calls;
    bool complete = true;
#define VELOPHON_ALSA_LOAD(name)                                            \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    complete = complete && calls.name != nullptr;
    VELOPHON_ALSA_CALLS(VELOPHON_ALSA_LOAD)
#undef VELOPHON_ALSA_LOAD
    return complete ? &calls : nullptr;
}

}  // namespace

const AlsaLibrary* alsaLibrary()
{
    static const AlsaLibrary* const loaded = loadAlsaLibrary();
    return loaded;
}

}  // namespace velophon::platform
