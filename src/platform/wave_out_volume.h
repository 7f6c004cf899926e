// SPDX-License-Identifier: MIT
// Software volume of the wave-output service: low word left, high word
// right, 0xFFFF full. The value last set on a device index is remembered, as
// a sound card's mixer would keep it, and becomes the starting volume of the
// next open of that index: a host that opens, sets and closes a device sets
// the volume of its later opens.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/wave_out.h"

namespace velophon::platform {

constexpr DWORD unityVolume = 0xFFFFFFFFu;

// Copies `bytes` (whole samples) into `out` with the software volume: the low
// word scales the left (or only) channel, the high word the right.
// `startByte` is where `in` begins within the buffer, which says the channel
// of its first sample.
void applyVolume(const WAVEFORMATEX& format, DWORD volume, const uint8_t* in, uint8_t* out, size_t bytes,
                 size_t startByte);

// The volume last set on this device index of the active backend.
std::atomic<DWORD>& rememberedVolume(UINT deviceIndex);
// Every index back to full volume (a new backend).
void forgetRememberedVolumes();

}  // namespace velophon::platform
