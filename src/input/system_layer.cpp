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

const SystemLayer& lombrixSystemLayer() { return lombrixTable; }

constinit SystemLayer boundSystemLayer = lombrixTable;

void bindSystemLayer(const SystemLayer& table) { boundSystemLayer = table; }

}  // namespace velophon
