// SPDX-License-Identifier: MIT
// The echo: the output of d units earlier, at half level with left and
// right exchanged, added with saturation to the current output.
#pragma once

#include <atomic>
#include <cstdint>

#include "synthesis/precise_synthesis.h"

namespace velophon {

constexpr int echoSlotCount = 9;
constexpr int echoSlotValues = 2304;  // the largest unit: 1152 two-channel samples

// The histories, zero at load, outside the state record in zero-filled
// storage: an echo that is never switched on takes no memory.
extern int16_t echoHistoryAreas[echoSlotCount][echoSlotValues];
extern int32_t wideHistoryAreas[echoSlotCount][echoSlotValues];

struct EchoState {
    int16_t (*echoHistory)[echoSlotValues] = echoHistoryAreas;
    // The same for the 4-byte output formats: 24-bit values in 32-bit
    // containers, or floats.
    int32_t (*wideHistory)[echoSlotValues] = wideHistoryAreas;
    std::atomic<int32_t> echoWriteIndex{0};  // the slot echoStore writes next
    std::atomic<int32_t> echoReadIndex{0};   // the slot echoMix adds next
    // A clear asked for while output runs, done by the decoding thread at its
    // next unit: the history belongs to that thread while it plays.
    std::atomic<bool> clearPending{false};
    // A history written since its last clear: a clear of untouched zeros
    // is skipped, so that the pages of an unused echo are never touched.
    std::atomic<bool> historyWritten{false};
    std::atomic<bool> wideHistoryWritten{false};
};

// Zeroes the history; the indices stay.
void clearEcho();
// Sets the delay in units (below 0 is off, above 8 is 8) and clears the
// history: at once without a device, else at the decoding thread's next unit.
void setEchoDelay(int32_t units);
bool echoActive();
void echoStore(const int16_t* values, int32_t n);
void echoMix(int16_t* values, int32_t n);
// The same on the 4-byte values of the 24-bit and float formats: halved as
// 24-bit integers (toward minus infinity) or floats (exactly), added with
// saturation to the 24-bit range, or without any limit as floats.
void echoStoreWide(SampleFormat format, const void* values, int32_t n);
void echoMixWide(SampleFormat format, void* values, int32_t n);

}  // namespace velophon
