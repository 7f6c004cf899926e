// SPDX-License-Identifier: MIT
#include "playback/echo.h"

#include <algorithm>
#include <cstring>

#include "boundary/library_state.h"

namespace velophon {

constinit int16_t echoHistoryAreas[echoSlotCount][echoSlotValues] = {};
// Holds halved integers or, for F32, the bit patterns of halved floats; all-zero bits are silence
// in both.
alignas(16) constinit int32_t wideHistoryAreas[echoSlotCount][echoSlotValues] = {};

namespace {

// The values of a unit the echo works on: at most one history slot, whole pairs.
int32_t pairedLength(int32_t n)
{
    // Clearing the low bit keeps pairs whole, so 1151 becomes 1150. Values past the slot size get
    // no echo.
    return std::min(n, echoSlotValues) & ~1;
}

bool validSlot(int32_t index)
{
    return index >= 0 && index < echoSlotCount;
}

int32_t nextSlot(int32_t index)
{
    return index + 1 == echoSlotCount ? 0 : index + 1;
}

void clearIfPending(EchoState& echo)
{
    // The plain load keeps the usual path cheap; the exchange then lets a single caller take the
    // request.
    if (echo.clearPending.load(std::memory_order_relaxed) && echo.clearPending.exchange(false)) clearEcho();
}

}  // namespace

void clearEcho()
{
    EchoState& echo = state.playback.echo;
    // The flag spares the memset when nothing was stored since the last clear.
    if (echo.historyWritten.exchange(false, std::memory_order_relaxed))
        std::memset(echoHistoryAreas, 0, sizeof(echoHistoryAreas));
    if (echo.wideHistoryWritten.exchange(false, std::memory_order_relaxed))
        std::memset(wideHistoryAreas, 0, sizeof(wideHistoryAreas));
}

void setEchoDelay(int32_t units)
{
    EchoState& echo = state.playback.echo;
    echo.echoReadIndex = 0;
    // The distance between the indexes is the delay. With 3, the first unit goes to slot 3 while
    // mixing reads the cleared slots 0, 1 and 2, so it is heard again with the fourth unit. Zero
    // makes the indexes equal, which turns the echo off.
    echo.echoWriteIndex = std::clamp(units, 0, echoSlotCount - 1);
    if (state.playback.device.outputDevice.load() == nullptr) {
        clearEcho();
    } else {
        // With a device open, a fill may be using the history, so the next store or mix does the
        // clearing.
        echo.clearPending.store(true);
    }
}

bool echoActive()
{
    const EchoState& echo = state.playback.echo;
    return echo.echoWriteIndex != echo.echoReadIndex;
}

// Runs before echoMix on the same values: the history then keeps the sound without its echo, and
// each unit repeats once instead of feeding back.
void echoStore(const int16_t* values, int32_t n)
{
    EchoState& echo = state.playback.echo;
    clearIfPending(echo);
    int32_t index = echo.echoWriteIndex;
    // echoMix returns on the same short lengths, so neither index moves and the delay is kept.
    if (n < 2 || !validSlot(index)) return;
    int32_t m = pairedLength(n);
    int16_t* slot = echo.echoHistory[index];
    echo.historyWritten.store(true, std::memory_order_relaxed);
    // >> on a negative value is arithmetic in C++20: halving toward minus infinity.
    if (state.synthesis.channelSelect.monoOutput) {
        for (int32_t i = 0; i < m; ++i) slot[i] = static_cast<int16_t>(values[i] >> 1);
    } else {
        // Stereo echoes cross over to the other channel: the pair (1000, -301) is stored as (-151,
        // 500).
        for (int32_t i = 0; i < m; i += 2) {
            slot[i] = static_cast<int16_t>(values[i + 1] >> 1);
            slot[i + 1] = static_cast<int16_t>(values[i] >> 1);
        }
    }
    echo.echoWriteIndex = nextSlot(index);
}

void echoMix(int16_t* values, int32_t n)
{
    EchoState& echo = state.playback.echo;
    clearIfPending(echo);
    int32_t index = echo.echoReadIndex;
    if (n < 2 || !validSlot(index)) return;
    int32_t m = pairedLength(n);
    const int16_t* slot = echo.echoHistory[index];
    for (int32_t i = 0; i < m; ++i) {
        // Summed as int32_t so that clamping sees the true value: 30000 + 16000 gives 32767
        // instead of wrapping.
        int32_t sum = values[i] + slot[i];
        values[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    echo.echoReadIndex = nextSlot(index);
}

namespace {

// A 4-byte value as the history keeps it: halved.
int32_t halvedWide(SampleFormat format, const uint8_t* value)
{
    if (format == SampleFormat::F32) {
        float f;
        std::memcpy(&f, value, 4);
        f *= 0.5f;
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    int32_t v;
    std::memcpy(&v, value, 4);
    return v >> 1;
}

}  // namespace

void echoStoreWide(SampleFormat format, const void* values, int32_t n)
{
    EchoState& echo = state.playback.echo;
    clearIfPending(echo);
    int32_t index = echo.echoWriteIndex;
    if (n < 2 || !validSlot(index)) return;
    int32_t m = pairedLength(n);
    const uint8_t* in = static_cast<const uint8_t*>(values);
    int32_t* slot = echo.wideHistory[index];
    echo.wideHistoryWritten.store(true, std::memory_order_relaxed);
    const bool exchange = !state.synthesis.channelSelect.monoOutput;
    // i ^ 1 swaps neighbours (0 with 1, 2 with 3) and stays below m because m is even.
    for (int32_t i = 0; i < m; ++i) slot[i] = halvedWide(format, in + 4 * (exchange ? i ^ 1 : i));
    echo.echoWriteIndex = nextSlot(index);
}

// The format must match the one given to echoStoreWide, since the slot does not record how its
// bits are to be read.
void echoMixWide(SampleFormat format, void* values, int32_t n)
{
    EchoState& echo = state.playback.echo;
    clearIfPending(echo);
    int32_t index = echo.echoReadIndex;
    if (n < 2 || !validSlot(index)) return;
    int32_t m = pairedLength(n);
    uint8_t* out = static_cast<uint8_t*>(values);
    const int32_t* slot = echo.wideHistory[index];
    for (int32_t i = 0; i < m; ++i) {
        if (format == SampleFormat::F32) {
            float value, echoed;
            std::memcpy(&value, out + 4 * i, 4);
            std::memcpy(&echoed, &slot[i], 4);
            // Float sums are not clamped and may pass full scale.
            value += echoed;
            std::memcpy(out + 4 * i, &value, 4);
        } else {
            int32_t value;
            std::memcpy(&value, out + 4 * i, 4);
            // Integer values are held to the 24-bit range though they occupy 4 bytes: 8000000 +
            // 1000000 gives 8388607.
            value = std::clamp(value + slot[i], -8388608, 8388607);
            std::memcpy(out + 4 * i, &value, 4);
        }
    }
    // Moves one slot per unit, as the write index does, so the delay holds across the wrap.
    echo.echoReadIndex = nextSlot(index);
}

}  // namespace velophon
