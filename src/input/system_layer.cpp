// SPDX-License-Identifier: MIT
#include "input/system_layer.h"

#include "lombrix.h"

namespace velophon {

namespace {
// Constant-initialised, so it is bound before any constructor of the library runs.
constexpr SystemLayer lombrixTable{
    ::sysProbeStream, ::sysQueryStream, ::sysOpenStream,   ::sysReadStream,  ::sysCloseStream,
    ::sysPassThrough, ::sysNotify,      ::sysQueuedAmount, ::sysShouldDefer, ::sysScheduleFill,
};
}  // namespace

constinit SystemLayer boundSystemLayer = lombrixTable;

}  // namespace velophon
