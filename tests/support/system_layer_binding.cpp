// SPDX-License-Identifier: MIT
#include "support/system_layer_binding.h"

namespace velophon {

// Hands out the linked function table and overwrites the bound one with another.
const SystemLayer& lombrixSystemLayer()
{
    return linkedSystemLayer;
}

void bindSystemLayer(const SystemLayer& table)
{
    boundSystemLayer = table;
}

}  // namespace velophon
