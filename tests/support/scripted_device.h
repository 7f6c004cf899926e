// SPDX-License-Identifier: MIT
// The scripted wave-output device, for unit tests only: a list of devices
// with chosen capabilities, failures on demand and a manual clock.
//
// While installed it replaces the backend chosen by VELOPHON_OUTPUT for every
// later call of the wave-output service (devices opened before keep playing
// on their own backend). Nothing plays by itself: a written buffer stays
// queued (WHDR_INQUEUE) until the test advances the clock past its end with
// advanceScriptedClock, which then sets WHDR_DONE and calls the device's
// callback with WOM_DONE on the test's own thread before it returns.
//
// A device accepts a PCM format (1 or 2 channels, 8 or 16 bits, consistent
// nBlockAlign and nAvgBytesPerSec) when:
//   - at 11025, 22050 or 44100 Hz: its WAVE_FORMAT_* bit is set in formats;
//   - at any other rate: acceptsOtherRates is set and formats holds a bit of
//     the same channel count and sample width.
// WAVE_MAPPER opens the first device that accepts the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wave_out.h"

namespace velophon::platform {

struct ScriptedDeviceSetup {
    std::string name = "scripted";  // szPname (cut to 31 characters)
    DWORD formats = WAVE_FORMAT_4S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_2M16;
    WORD channels = 2;              // wChannels
    bool acceptsOtherRates = true;  // 32000, 48000, 24000, 16000 ... with a matching width bit
    bool capsFail = false;          // waveOutGetDevCapsA on this device answers MMSYSERR_ERROR
};

// Installs the scripted backend with these devices (an empty list: no device)
// and clears its log, failures and clock. Scripted devices still open from
// an earlier install are dropped without callbacks; their handles become
// invalid.
void installScriptedDevices(const std::vector<ScriptedDeviceSetup>& devices);
// Leaves the scripted backend: VELOPHON_OUTPUT is read again and its backend
// serves the next calls. Close scripted devices first.
void removeScriptedDevices();
// Leaves it as removeScriptedDevices does, dropping the scripted devices
// still open without callbacks (their handles become invalid).
void dropScriptedDevices();

enum class ScriptedCall {
    query,    // waveOutOpen with WAVE_FORMAT_QUERY
    open,     // waveOutOpen that opens a device
    prepare,  // waveOutPrepareHeader
    write,    // waveOutWrite
};

// The next `after` calls of this kind succeed, then `count` calls fail with
// `result`, then calls succeed again. A later call for the same kind
// replaces the earlier plan.
void failScriptedCall(ScriptedCall call, MMRESULT result = MMSYSERR_ERROR, unsigned count = 1,
                      unsigned after = 0);

// Plays `samples` more sample frames on every open scripted device that is
// not paused: buffers are consumed in the order written, and each buffer
// whose last frame has been played completes (WHDR_DONE set, WHDR_INQUEUE
// cleared, WOM_DONE called) on this thread before the call returns. Frames
// beyond the queued ones are not counted (the device runs dry). Buffers that
// a callback writes meanwhile are played by the same advance.
void advanceScriptedClock(DWORD samples);
// Plays every queued buffer of every open scripted device to its end,
// including those that callbacks write meanwhile.
void playAllScripted();

struct ScriptedOpenRecord {
    UINT deviceId;    // as asked: a device index or WAVE_MAPPER
    int deviceIndex;  // the device that answered, -1 when none accepted
    WAVEFORMATEX format;
    DWORD flags;  // WAVE_FORMAT_QUERY or CALLBACK_FUNCTION ...
    MMRESULT result;
};

struct ScriptedWriteRecord {
    int deviceIndex;
    const WAVEHDR* header;
    std::vector<uint8_t> bytes;  // the buffer's bytes at the time of waveOutWrite
};

// Every waveOutOpen (queries included) since installScriptedDevices.
std::vector<ScriptedOpenRecord> scriptedOpens();
// Every accepted waveOutWrite since installScriptedDevices, in order.
std::vector<ScriptedWriteRecord> scriptedWrites();
// Counts of calls since installScriptedDevices, failed ones included.
unsigned scriptedCallCount(ScriptedCall call);
// Waits (without a time limit when timeoutMs is INFINITE) until at least
// `count` writes have been accepted in total; true when they have.
bool waitForScriptedWrites(size_t count, DWORD timeoutMs);
// Buffers written and not yet completed, over all open scripted devices.
size_t scriptedQueuedBuffers();
// Sample frames played since the open (or last reset) of the most recently
// opened scripted device still open; 0 when none is open.
DWORD scriptedPlayedSamples();
// Number of scripted devices currently open.
size_t scriptedOpenDevices();

}  // namespace velophon::platform
