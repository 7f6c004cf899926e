// SPDX-License-Identifier: MIT
// Binding the library's system layer in tests: a fake in place of
// liblombrix, and liblombrix back.
#pragma once

#include "input/system_layer.h"

namespace velophon {

// The table of liblombrix's functions, as the tests link them.
const SystemLayer& lombrixSystemLayer();
// Replaces the bound table; bindSystemLayer(lombrixSystemLayer()) restores it.
void bindSystemLayer(const SystemLayer& table);

}  // namespace velophon
