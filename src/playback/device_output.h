// SPDX-License-Identifier: MIT
// The wave-output device: output format, open/prepare/write/reset/close
// sequence, start and stop of output, device queries and position queries.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wave_out.h"

namespace velophon {

struct DeviceOutput {
    platform::WAVEFORMATEX waveFormat{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    std::atomic<platform::HWAVEOUT> outputDevice{nullptr};  // none when closed
    // The headers exist and a capable device was found.
    std::atomic<uint8_t> prepared{0};
    uint32_t lastPositionMs = 0;  // position seen by the previous outputDrained
};

// Sets waveFormat and the capture header's format fields and sizes.
void setOutputFormat(int32_t twoChannels, uint32_t rate, uint32_t dataSize);

// Opens the wave mapper with waveFormat and waveCallback: 1 or 0.
int32_t openOutputDevice();
// Opens the device only to read or set its volume while no output runs. The
// handle is the caller's and never becomes outputDevice: a fill still queued
// from an earlier start must not take it for a playing device.
platform::HWAVEOUT openVolumeDevice();
// The close result, 0 without a device. outputDevice is left to the caller.
platform::MMRESULT closeOutputDevice();
int32_t prepareHeaders();
void unprepareHeaders();
// waveOutWrite of the header and its result; 0 without a device.
platform::MMRESULT writeSlot(platform::WAVEHDR* header);

// Opens and prepares the device and hands every slot to the system layer: 1 or 0.
int32_t startOutput();
// Resets and closes the device once the feeder is idle; the close result or 0.
platform::MMRESULT stopOutput();
// Closes a device still open and frees the headers; prepared = 0.
void releaseOutput();

int32_t findCapableDevice();
int32_t deviceRateSupport(int32_t rate);
int32_t deviceChannelSupport(int32_t rate);
// The left and right value (both the same value in mono) being heard.
void currentSamplePair(int32_t* out);
// 1 when output has drained or stalled, 0 while it still plays.
int32_t outputDrained();

}  // namespace velophon
