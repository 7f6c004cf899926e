// SPDX-License-Identifier: MIT
// Raw copies of the audio elementary stream as the system layer delivers it.
#pragma once

#include <cstdint>

#include "platform/os_services.h"

namespace velophon {

// Copies the next chunk of up to 2048 bytes: the bytes written.
int32_t dumpStreamBlock(platform::HFILE file);
// Copies the next chunk from its first frame start: the bytes written.
int32_t dumpFromSync(platform::HFILE file);

}  // namespace velophon
