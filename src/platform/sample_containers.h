// SPDX-License-Identifier: MIT
// 24-bit samples for devices that take them only in 32-bit containers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velophon::platform {

// How a device takes 24-bit samples: in 3 bytes (S24_3LE), in the high
// 3 bytes of 4 (S32_LE, the low byte 0) or in the low 3 bytes of 4,
// sign-extended (S24_LE).
enum class TwentyFourBitContainer { packed, high, low };

// Widens `samples` 3-byte little-endian samples into 4-byte containers
// (packed: copied as they are).
void widenTwentyFourBit(const uint8_t* in, size_t samples, TwentyFourBitContainer container, uint8_t* out);

// Bytes a container takes per sample.
constexpr size_t containerBytes(TwentyFourBitContainer container)
{
    return container == TwentyFourBitContainer::packed ? 3 : 4;
}

}  // namespace velophon::platform
