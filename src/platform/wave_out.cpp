// SPDX-License-Identifier: MIT
// The wave-output service calls: devices of the active backend, open and
// close, prepared headers, writes, reset, pause, position and volume. The
// queue, the registry, the service thread and the volume are beside it.
#include "platform/wave_out.h"

#include <cstring>

#include "platform/wave_formats.h"
#include "platform/wave_out_device.h"
#include "platform/wave_out_volume.h"

namespace velophon::platform {

namespace {

// The minimum is a fixed 32, not sizeof(WAVEHDR), which is larger with 64-bit pointers; a caller
// passing 32 is accepted there too.
bool validHeader(const WAVEHDR* header, UINT headerSize)
{
    return header != nullptr && headerSize >= 32;
}

}  // namespace

UINT waveOutGetNumDevs()
{
    return activeOutputBackend()->deviceCount();
}

MMRESULT waveOutGetDevCapsA(uintptr_t deviceId, WAVEOUTCAPSA* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
    auto service = activeOutputBackend();
    UINT count = service->deviceCount();
    // WAVE_MAPPER is 32 bits wide but deviceId is pointer-sized, so a -1 widened to 64 bits needs
    // the second test. Either one reports device 0.
    if (deviceId == WAVE_MAPPER || deviceId == UINTPTR_MAX) {
        if (count == 0) return MMSYSERR_NODRIVER;
        deviceId = 0;
    }
    if (deviceId >= count) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    return service->capabilities(static_cast<UINT>(deviceId), *caps);
}

// Works in three stages: check the arguments, pick a device index, then build the device. A query
// stops before the third and never touches the handle.
MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags)
{
    auto service = activeOutputBackend();
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    const DWORD callbackType = flags & 0x00070000u;
    // The exits below go through this so that the backend hears of failed opens as well as good
    // ones. A null format is not reported, since noteOpen takes it by reference.
    auto finish = [&](int index, MMRESULT result) {
        if (format != nullptr) service->noteOpen(deviceId, index, *format, flags, result);
        return result;
    };
    if (format == nullptr) return finish(-1, MMSYSERR_INVALPARAM);
    if (!query && handle == nullptr) return finish(-1, MMSYSERR_INVALPARAM);
    if (callbackType != 0 && callbackType != CALLBACK_FUNCTION) return finish(-1, MMSYSERR_INVALPARAM);
    // Cleared before any device is tried, so an open that fails from here on leaves a null handle
    // rather than an old one.
    if (handle != nullptr && !query) *handle = nullptr;

    const UINT count = service->deviceCount();
    int index = -1;
    if (deviceId == WAVE_MAPPER) {
        if (count == 0) return finish(-1, MMSYSERR_NODRIVER);
        // The mapper takes the lowest index that accepts the format; the loop ends as soon as
        // index is set.
        for (UINT i = 0; i < count && index < 0; ++i)
            if (isPlainPcm(*format) && service->accepts(i, *format)) index = static_cast<int>(i);
    } else {
        if (deviceId >= count) return finish(-1, MMSYSERR_BADDEVICEID);
        if (isPlainPcm(*format) && service->accepts(deviceId, *format)) index = static_cast<int>(deviceId);
    }

    // Asked before the format verdict, so a planned failure takes precedence over
    // WAVERR_BADFORMAT, but not over the argument and device number errors above.
    MMRESULT planned =
        service->plannedFailure(query ? OutputBackend::Call::query : OutputBackend::Call::open);
    if (planned != MMSYSERR_NOERROR) return finish(index, planned);
    if (index < 0) return finish(-1, WAVERR_BADFORMAT);
    if (query) return finish(index, MMSYSERR_NOERROR);

    auto device = std::make_shared<WaveOutDevice>();
    // The device shares ownership of its backend, so it keeps working with this one even if
    // setOutputBackend installs another.
    device->backend = service;
    device->deviceIndex = static_cast<UINT>(index);
    device->format = *format;
    device->callback = callbackType == CALLBACK_FUNCTION ? reinterpret_cast<WaveOutProc>(callback) : nullptr;
    device->instance = instance;
    device->externalClock = service->externalClock();
    device->volume.store(rememberedVolume(device->deviceIndex).load(std::memory_order_relaxed));
    MMRESULT result = MMSYSERR_NOERROR;
    device->sink = service->openSink(device->deviceIndex, *format, result);
    // A sink that is missing without an error code becomes MMSYSERR_ERROR, so the caller never
    // sees success without a device.
    if (!device->sink) return finish(index, result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result);
    device->scratch.resize(serviceChunkBytes);
    // The thread reads the sink at once and later the format, volume and scratch buffer, so all of
    // them must be set before it starts.
    if (!device->externalClock) startServiceThread(*device);
    registerDevice(device);
    *handle = device.get();
    // Whatever failed before, this device opened and has not failed yet.
    noteDeviceFailure(nullptr);
    finish(index, MMSYSERR_NOERROR);
    // Comes after the device is registered and the handle stored, so the callback can already
    // write buffers. It runs on the opening thread.
    notify(*device, WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
    if (loadHeaderFlags(*header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    MMRESULT planned = device->backend->plannedFailure(OutputBackend::Call::prepare);
    if (planned != MMSYSERR_NOERROR) return planned;
    storeHeaderFlags(*header, loadHeaderFlags(*header) | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
    // The test and the clearing share the mutex with waveOutWrite, so the header cannot be queued
    // between them.
    std::lock_guard lock(device->mutex);
    if (loadHeaderFlags(*header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    storeHeaderFlags(*header, loadHeaderFlags(*header) & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
    MMRESULT planned = device->backend->plannedFailure(OutputBackend::Call::write);
    if (planned != MMSYSERR_NOERROR) return planned;
    // The flags are looked at under the lock: two threads writing the same
    // header (a callback rewriting it while the host does) would otherwise
    // both see it free and link it into the queue twice.
    std::lock_guard lock(device->mutex);
    const DWORD flags = loadHeaderFlags(*header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // A null pointer is allowed with length 0: such a buffer plays nothing but still completes
    // with WOM_DONE in its turn.
    if (header->lpData == nullptr && header->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
    // Catches a write that found the device just before waveOutClose began; after that nothing
    // would play or return the buffer.
    if (device->closing) return MMSYSERR_INVALHANDLE;
    device->backend->noteWrite(device->deviceIndex, *header);
    // The new header becomes the tail, and popHead follows lpNext, so a leftover link would lead
    // the queue astray.
    header->lpNext = nullptr;
    storeHeaderFlags(*header, (flags & ~WHDR_DONE) | WHDR_INQUEUE);
    if (device->tail != nullptr)
        device->tail->lpNext = header;
    else
        device->head = header;
    device->tail = header;
    ++device->queued;
    // Wakes the service thread, which sleeps without a time limit when it has nothing to play or
    // watch.
    device->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Called without the device's mutex, because resetDevice takes it itself and releases it to
    // run the callbacks.
    resetDevice(*device);
    return MMSYSERR_NOERROR;
}

namespace {

// Only records the wish. The service thread compares paused with sinkPaused and pauses or resumes
// the sink itself, so this may return before the sound changes; manually clocked devices check
// paused when advanced.
MMRESULT setPaused(HWAVEOUT handle, bool paused)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(device->mutex);
    device->paused = paused;
    device->changed.notify_all();
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveOutPause(HWAVEOUT handle)
{
    return setPaused(handle, true);
}

MMRESULT waveOutRestart(HWAVEOUT handle)
{
    return setPaused(handle, false);
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    {
        std::unique_lock lock(device->mutex);
        // Close does not flush: a caller with buffers still queued must wait for them or call
        // waveOutReset first.
        if (device->queued > 0) return WAVERR_STILLPLAYING;
        // The service thread cannot join itself.
        if (!device->externalClock && onServiceThread(*device)) return MMSYSERR_ERROR;
        // Set under the same lock as the queue check, so no write can slip in between; it also
        // ends the service loop.
        device->closing = true;
        device->changed.notify_all();
    }
    unregisterDevice(device);
    // The mutex is released by now, since the thread needs it to see closing. The sink is closed
    // only after the join, because the thread may still be using it.
    if (device->service.joinable()) device->service.join();
    device->sink->close();
    // The local shared_ptr keeps the device alive for this last callback, though its handle is no
    // longer found by other calls.
    notify(*device, WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT timeSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (time == nullptr || timeSize < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    uint64_t bytes;
    {
        std::lock_guard lock(device->mutex);
        bytes = device->playedBytes;
    }
    // isPlainPcm let the format through at open, so nBlockAlign is at least 1 and the sample rate
    // at least 1000; neither division can be by zero.
    const uint64_t frames = bytes / device->format.nBlockAlign;
    switch (time->wType) {
        case TIME_SAMPLES:
            time->u.sample = static_cast<DWORD>(frames);
            break;
        case TIME_MS:
            // With 16-bit stereo at 44100 Hz, 88200 bytes are 22050 frames, or 500 ms. The product
            // is 64-bit; only the result is cut to 32 bits.
            time->u.ms = static_cast<DWORD>(frames * 1000 / device->format.nSamplesPerSec);
            break;
        default:
            // Any other requested unit is answered in bytes, and wType is rewritten so the caller
            // can tell.
            time->wType = TIME_BYTES;
            time->u.cb = static_cast<DWORD>(bytes);
            break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (volume == nullptr) return MMSYSERR_INVALPARAM;
    *volume = device->volume.load(std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Atomic, so no mutex is needed; the service thread reads it afresh for each chunk.
    device->volume.store(volume, std::memory_order_relaxed);
    // Kept per device index so that a later open starts at this volume, until the backend is
    // changed.
    rememberedVolume(device->deviceIndex).store(volume, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

}  // namespace velophon::platform
