// SPDX-License-Identifier: MIT
// Where a decoder instance's input takes the bytes of its stream from.
#pragma once

#include <cstdint>

namespace velophon {

// Where a decoder instance's input reads its stream bytes from.
struct ByteSource {
    void* context = nullptr;
    // Up to `bytes` bytes into `buffer`; returns the bytes delivered. A
    // short read (fewer than asked) means the stream ends there.
    int32_t (*read)(void* context, void* buffer, int32_t bytes) = nullptr;
};

}  // namespace velophon
