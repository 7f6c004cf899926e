// SPDX-License-Identifier: MIT
#include "support/system_layer_binding.h"

#include "lombrix.h"

namespace velophon {

namespace {
constexpr SystemLayer lombrixTable{
    ::sysProbeStream, ::sysQueryStream, ::sysOpenStream,   ::sysReadStream,  ::sysCloseStream,
    ::sysPassThrough, ::sysNotify,      ::sysQueuedAmount, ::sysShouldDefer, ::sysScheduleFill,
};
}  // namespace

const SystemLayer& lombrixSystemLayer()
{
    return lombrixTable;
}

void bindSystemLayer(const SystemLayer& table)
{
    boundSystemLayer = table;
}

}  // namespace velophon
