// SPDX-License-Identifier: MIT
#include "playback/device_output.h"

#include <algorithm>

#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/output_backend.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "playback/wav_capture.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

using namespace platform;

namespace {

constexpr DWORD sixteenBitAt22050 = WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16;
constexpr DWORD sixteenBitAt44100 = WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

// Calls visit(dwFormats) for every device whose capabilities can be read,
// until visit returns a nonzero answer.
template <typename Visit>
int32_t firstDeviceAnswer(Visit visit)
{
    UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR) continue;
        int32_t answer = visit(caps.dwFormats);
        if (answer != 0) return answer;
    }
    return 0;
}

}  // namespace

void setOutputFormat(int32_t twoChannels, uint32_t rate, uint32_t dataSize)
{
    WAVEFORMATEX& format = state.playback.device.waveFormat;
    WORD channels = twoChannels ? 2 : 1;
    // The 24-bit and float formats: the device and the files take their own
    // sample size; the 16-bit header below stays a 16-bit one.
    const SampleFormat sample = takeRequestedFormat(state);
    const WORD bits = static_cast<WORD>(bitsPerSampleOf(sample));
    format.wFormatTag = sample == SampleFormat::F32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.wBitsPerSample = bits;
    format.nChannels = channels;
    // The drivers fit every frame of the stream to these channels.
    state.synthesis.outputChannels.count.store(channels, std::memory_order_relaxed);
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    WavCapture& capture = state.playback.capture;
    capture.extensible = sample != SampleFormat::S16;
    if (capture.extensible) {
        capture.extensibleHeader =
            extensibleWaveHeader(sample == SampleFormat::F32, channels, rate, dataSize);
    }
    capture.wavHeader = plainWaveHeader(wavePcmTag, channels, rate, 16, dataSize);
}

int32_t openOutputDevice()
{
    const WAVEFORMATEX& format = state.playback.device.waveFormat;
    HWAVEOUT queried = nullptr;
    if (waveOutOpen(&queried, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<uintptr_t>(&waveCallback), 0,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        return 0;
    }
    state.playback.device.outputDevice = device;
    return 1;
}

HWAVEOUT openVolumeDevice()
{
    const WAVEFORMATEX& format = state.playback.device.waveFormat;
    HWAVEOUT queried = nullptr;
    if (waveOutOpen(&queried, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
        return nullptr;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0) != MMSYSERR_NOERROR) return nullptr;
    return device;
}

MMRESULT closeOutputDevice()
{
    HWAVEOUT device = state.playback.device.outputDevice;
    if (device == nullptr) return 0;
    MMRESULT result = waveOutClose(device);
    if (result == MMSYSERR_NOERROR) {
        for (OutputSlot& slot : state.playback.ring.slots) slot.onDevice = 0;
    }
    return result;
}

int32_t prepareHeaders()
{
    HWAVEOUT device = state.playback.device.outputDevice;
    for (OutputSlot& slot : state.playback.ring.slots) {
        WAVEHDR* header = slot.header;
        if (header == nullptr) return 0;
        header->dwFlags = 0;
        header->dwLoops = 0;
        header->lpNext = nullptr;
        if (waveOutPrepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
        markSlotPrepared(header);
    }
    return 1;
}

void unprepareHeaders()
{
    HWAVEOUT device = state.playback.device.outputDevice;
    for (OutputSlot& slot : state.playback.ring.slots) {
        if (slot.header != nullptr) waveOutUnprepareHeader(device, slot.header, sizeof(WAVEHDR));
    }
}

MMRESULT writeSlot(WAVEHDR* header)
{
    HWAVEOUT device = state.playback.device.outputDevice;
    if (device == nullptr) return 0;
    // Marked before the write: the device may hand the buffer back before
    // waveOutWrite returns.
    int k = slotIndexOf(header);
    if (k >= 0) state.playback.ring.slots[k].onDevice = 1;
    MMRESULT result = waveOutWrite(device, header, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) {
        if (k >= 0) state.playback.ring.slots[k].onDevice = 0;
        // A device that refuses a buffer mid-play is not fed again: the host
        // learns why from the failure text and sees the end, so that its
        // polls for the end and the drain finish instead of waiting for ever.
        if (deviceFailure() == nullptr) noteDeviceFailure("the device refused a buffer");
        state.playback.feeder.endReached = 1;
    }
    return result;
}

int32_t startOutput()
{
    DeviceOutput& output = state.playback.device;
    if (!output.prepared) return 0;
    sysNotify(LOMBRIX_NOTIFY_ARMING);
    // A fill the system layer still holds from an earlier start may run at any
    // moment: held off (and waited for) while the headers are prepared.
    FeederState& feeder = state.playback.feeder;
    const uint8_t savedStop = feeder.stopRequested.exchange(1);
    waitForFeederIdle();
    if (!openOutputDevice()) {
        feeder.stopRequested = savedStop;
        return 0;
    }
    if (!prepareHeaders()) {
        closeOutputDevice();
        output.outputDevice = nullptr;
        feeder.stopRequested = savedStop;
        return 0;
    }
    feeder.stopRequested = 0;
    sysNotify(LOMBRIX_NOTIFY_ARMING);
    for (OutputSlot& slot : state.playback.ring.slots) sysScheduleFill(fillCallback, slot.header);
    return 1;
}

MMRESULT stopOutput()
{
    DeviceOutput& output = state.playback.device;
    FeederState& feeder = state.playback.feeder;
    HWAVEOUT device = output.outputDevice;
    if (!output.prepared || device == nullptr) return 0;
    // While set, waveCallback ignores the buffers that the reset hands back.
    uint8_t saved = feeder.stopRequested.exchange(1);
    waitForFeederIdle();
    waveOutReset(device);
    unprepareHeaders();
    MMRESULT result = closeOutputDevice();
    output.outputDevice = nullptr;
    feeder.stopRequested = saved;
    return result;
}

void releaseOutput()
{
    DeviceOutput& output = state.playback.device;
    FeederState& feeder = state.playback.feeder;
    // No header is freed while the feeder or a scheduled fill may still
    // touch it, nor while the device holds it.
    uint8_t saved = feeder.stopRequested.exchange(1);
    waitForFeederIdle();
    if (HWAVEOUT device = output.outputDevice) {
        waveOutReset(device);
        unprepareHeaders();
        closeOutputDevice();
        output.outputDevice = nullptr;
    }
    freeHeaders();
    output.prepared = 0;
    feeder.stopRequested = saved;
}

int32_t findCapableDevice()
{
    return firstDeviceAnswer(
        [](DWORD formats) { return (formats & (sixteenBitAt22050 | sixteenBitAt44100)) ? 1 : 0; });
}

int32_t deviceRateSupport(int32_t rate)
{
    DWORD wanted = 0;
    if (rate == 22050) wanted = sixteenBitAt22050;
    if (rate == 44100) wanted = sixteenBitAt44100;
    if (wanted == 0) return 0;
    return firstDeviceAnswer([wanted](DWORD formats) { return (formats & wanted) ? 1 : 0; });
}

int32_t deviceChannelSupport(int32_t rate)
{
    DWORD stereo = 0;
    DWORD mono = 0;
    if (rate == 22050) {
        stereo = WAVE_FORMAT_2S16;
        mono = WAVE_FORMAT_2M16;
    } else if (rate == 44100) {
        stereo = WAVE_FORMAT_4S16;
        mono = WAVE_FORMAT_4M16;
    } else {
        return 0;
    }
    return firstDeviceAnswer([stereo, mono](DWORD formats) {
        if (formats & stereo) return 2;
        if (formats & mono) return 1;
        return 0;
    });
}

void currentSamplePair(int32_t* out)
{
    out[0] = 0;
    out[1] = 0;
    HWAVEOUT device = state.playback.device.outputDevice;
    const WAVEHDR* first = state.playback.ring.slots[0].header;
    if (device == nullptr || first == nullptr) return;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    waveOutGetPosition(device, &time, sizeof(time));
    uint32_t played = time.u.sample;
    bool stereo = state.playback.device.waveFormat.nChannels == 2;
    uint32_t length = std::min(slotLengthOf(first), slotLength);
    uint32_t frames = stereo ? length / 4 : length / 2;
    if (frames == 0) return;
    uint32_t slot = (played / frames) % outputSlotCount;
    uint32_t frame = played % frames;
    // Keep clear of the slot's last few values, which may not be filled yet.
    if (frames >= 8 && frame > frames - 8) frame = frames - 8;
    // Only a buffer the device holds is being heard; any other slot may be
    // under refill on the decoding thread right now.
    if (!state.playback.ring.slots[slot].onDevice.load(std::memory_order_acquire)) return;
    const int16_t* area = slotArea(static_cast<int>(slot));
    if (stereo) {
        out[0] = area[2 * frame];
        out[1] = area[2 * frame + 1];
    } else {
        out[0] = area[frame];
        out[1] = area[frame];
    }
}

int32_t outputDrained()
{
    DeviceOutput& output = state.playback.device;
    HWAVEOUT device = output.outputDevice;
    if (device == nullptr) return 1;
    MMTIME time{};
    time.wType = TIME_MS;
    waveOutGetPosition(device, &time, sizeof(time));
    uint32_t position = time.u.ms;
    if (position == output.lastPositionMs) return 1;
    output.lastPositionMs = position;
    for (const OutputSlot& slot : state.playback.ring.slots) {
        if (slot.header == nullptr) return 1;
        if (slotLengthOf(slot.header) != 0 && !slot.played) return 0;
    }
    output.lastPositionMs = 0;
    return 1;
}

}  // namespace velophon
