#include "playback/echo.h"

#include <algorithm>
#include <cstring>

#include "boundary/library_state.h"

namespace velophon {

namespace {

// The values of a unit the echo works on: at most one history slot, whole pairs.
int32_t pairedLength(int32_t n)
{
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
    if (echo.clearPending.load(std::memory_order_relaxed) && echo.clearPending.exchange(false)) clearEcho();
}

}  // namespace

void clearEcho()
{
    std::memset(state.playback.echo.echoHistory, 0, sizeof(state.playback.echo.echoHistory));
}

void setEchoDelay(int32_t units)
{
    EchoState& echo = state.playback.echo;
    echo.echoReadIndex = 0;
    echo.echoWriteIndex = std::clamp(units, 0, echoSlotCount - 1);
    if (state.playback.device.outputDevice.load() == nullptr) {
        clearEcho();
    } else {
        echo.clearPending.store(true);
    }
}

bool echoActive()
{
    const EchoState& echo = state.playback.echo;
    return echo.echoWriteIndex != echo.echoReadIndex;
}

void echoStore(const int16_t* values, int32_t n)
{
    EchoState& echo = state.playback.echo;
    clearIfPending(echo);
    int32_t index = echo.echoWriteIndex;
    if (n < 2 || !validSlot(index)) return;
    int32_t m = pairedLength(n);
    int16_t* slot = echo.echoHistory[index];
    // >> on a negative value is arithmetic in C++20: halving toward minus infinity.
    if (state.synthesis.channelSelect.monoOutput) {
        for (int32_t i = 0; i < m; ++i) slot[i] = static_cast<int16_t>(values[i] >> 1);
    } else {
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
        int32_t sum = values[i] + slot[i];
        values[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    echo.echoReadIndex = nextSlot(index);
}

}  // namespace velophon
