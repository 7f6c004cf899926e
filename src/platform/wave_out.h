// SPDX-License-Identifier: MIT
// The wave-output service the playback engine is written against: one
// active device backend (ALSA, null, null:fast, wav:PATH or the scripted test
// device), chosen by VELOPHON_OUTPUT. Buffers are played in the order
// written; once a buffer has played, the service thread sets WHDR_DONE and
// calls the callback with WOM_DONE.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os_services.h"

namespace velophon::platform {

using MMRESULT = UINT;
struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr UINT WOM_OPEN = 955;
constexpr UINT WOM_CLOSE = 956;
constexpr UINT WOM_DONE = 957;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

// dwFormats bits: rate (11.025, 22.05, 44.1 kHz), mono/stereo, 8/16 bits.
constexpr DWORD WAVE_FORMAT_1M08 = 0x0001;
constexpr DWORD WAVE_FORMAT_1S08 = 0x0002;
constexpr DWORD WAVE_FORMAT_1M16 = 0x0004;
constexpr DWORD WAVE_FORMAT_1S16 = 0x0008;
constexpr DWORD WAVE_FORMAT_2M08 = 0x0010;
constexpr DWORD WAVE_FORMAT_2S08 = 0x0020;
constexpr DWORD WAVE_FORMAT_2M16 = 0x0040;
constexpr DWORD WAVE_FORMAT_2S16 = 0x0080;
constexpr DWORD WAVE_FORMAT_4M08 = 0x0100;
constexpr DWORD WAVE_FORMAT_4S08 = 0x0200;
constexpr DWORD WAVE_FORMAT_4M16 = 0x0400;
constexpr DWORD WAVE_FORMAT_4S16 = 0x0800;

constexpr UINT TIME_MS = 0x0001;
constexpr UINT TIME_SAMPLES = 0x0002;
constexpr UINT TIME_BYTES = 0x0004;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// Field names and order as the engine uses them; with 64-bit pointers the
// record is larger than 32 bytes.
struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    uintptr_t reserved;
};

struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};

struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
};

// CALLBACK_FUNCTION: called with WOM_OPEN, WOM_DONE (param1 = the WAVEHDR*)
// and WOM_CLOSE.
using WaveOutProc = void (*)(HWAVEOUT device, UINT message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);

// dwFlags of a header the device may hold is written by the service thread
// (WHDR_DONE, WHDR_INQUEUE): other threads read and write it through these.
inline DWORD loadHeaderFlags(const WAVEHDR& header)
{
    return std::atomic_ref<DWORD>(const_cast<DWORD&>(header.dwFlags)).load(std::memory_order_acquire);
}
inline void storeHeaderFlags(WAVEHDR& header, DWORD flags)
{
    std::atomic_ref<DWORD>(header.dwFlags).store(flags, std::memory_order_release);
}

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsA(uintptr_t deviceId, WAVEOUTCAPSA* caps, UINT capsSize);
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
// Stops at once; every queued buffer is returned through the callback (WOM_DONE)
// on the caller's thread before waveOutReset returns.
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);
// Counts what was actually played since the open (or the last reset).
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT timeSize);
// Software volume: low word left, high word right, 0xFFFF full.
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

}  // namespace velophon::platform
