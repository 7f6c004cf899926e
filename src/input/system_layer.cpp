// SPDX-License-Identifier: MIT
#include "input/system_layer.h"

#include "lombrix.h"

namespace velophon {

// Constant-initialised, so it is bound before any constructor of the library runs.
constexpr SystemLayer linkedSystemLayer{
    ::sysProbeStream, ::sysQueryStream, ::sysOpenStream,   ::sysReadStream,  ::sysCloseStream,
    ::sysPassThrough, ::sysNotify,      ::sysQueuedAmount, ::sysShouldDefer, ::sysScheduleFill,
};

constinit SystemLayer boundSystemLayer = linkedSystemLayer;

}  // namespace velophon
