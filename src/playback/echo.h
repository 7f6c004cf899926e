// The echo: the output of d units earlier, at half level with left and
// right exchanged, added with saturation to the current output.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

constexpr int echoSlotCount = 9;
constexpr int echoSlotValues = 2304;  // the largest unit: 1152 two-channel samples

struct EchoState {
    int16_t echoHistory[echoSlotCount][echoSlotValues] = {};
    std::atomic<int32_t> echoWriteIndex{0};  // the slot echoStore writes next
    std::atomic<int32_t> echoReadIndex{0};   // the slot echoMix adds next
    // A clear asked for while output runs, done by the decoding thread at its
    // next unit: the history belongs to that thread while it plays.
    std::atomic<bool> clearPending{false};
};

// Zeroes the history; the indices stay.
void clearEcho();
// Sets the delay in units (below 0 is off, above 8 is 8) and clears the
// history: at once without a device, else at the decoding thread's next unit.
void setEchoDelay(int32_t units);
bool echoActive();
void echoStore(const int16_t* values, int32_t n);
void echoMix(int16_t* values, int32_t n);

}  // namespace velophon
