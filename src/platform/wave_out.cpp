// SPDX-License-Identifier: MIT
// The wave-output service: open devices, their queues of written buffers,
// the service thread that plays them, positions and software volume.
//
// Locking: each open device has one mutex guarding its queue and flags. The
// callback is never called with it (or the registry's) held, so a callback
// may write the next buffer, reset the device or signal an event.
#include "platform/wave_out.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/output_backend.h"
#include "platform/test_hooks.h"

namespace velophon::platform {

// Software volume belongs to each open device. The value last set on a
// device index is also remembered, as a sound card's mixer would keep it, and
// becomes the starting volume of the next open of that index: a host that
// opens, sets and closes a device sets the volume of its later opens.
constexpr size_t volumeSlots = 16;
constexpr DWORD unityVolume = 0xFFFFFFFFu;
constexpr size_t scratchBytes = 16384;

struct WaveOutDevice {
    std::shared_ptr<OutputBackend> backend;
    UINT deviceIndex = 0;
    WAVEFORMATEX format{};
    WaveOutProc callback = nullptr;
    uintptr_t instance = 0;
    std::unique_ptr<DeviceSink> sink;
    bool manual = false;

    std::mutex mutex;
    std::condition_variable changed;
    WAVEHDR* head = nullptr;  // queued buffers, linked through lpNext
    WAVEHDR* tail = nullptr;
    size_t queued = 0;
    size_t headOffset = 0;     // bytes of the head buffer already played
    uint64_t bytesToSink = 0;  // since the open or last reset
    uint64_t playedBytes = 0;  // bytesToSink less what the sink still holds
    uint64_t generation = 0;   // raised by every reset
    int holds = 0;             // resets and closes in progress: the service thread keeps still
    bool paused = false;
    bool sinkPaused = false;
    bool closing = false;
    bool serviceInSink = false;
    bool serviceInCallback = false;
    std::thread service;
    std::thread::id serviceId;
    std::vector<uint8_t> scratch;
    std::atomic<DWORD> volume{0xFFFFFFFFu};
};

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<OutputBackend> activeBackend;
    std::vector<std::shared_ptr<WaveOutDevice>> openDevices;
};

// Built at first use and never destroyed: a device left open at exit keeps
// its service thread, which must not find these records gone.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}
// Last volume set per device index of the active backend.
std::atomic<DWORD> deviceVolume[volumeSlots];

void resetVolumes()
{
    for (auto& volume : deviceVolume) volume.store(unityVolume, std::memory_order_relaxed);
}

std::atomic<DWORD>& volumeOf(UINT deviceIndex)
{
    return deviceVolume[std::min<size_t>(deviceIndex, volumeSlots - 1)];
}

std::shared_ptr<OutputBackend> backend()
{
    std::lock_guard lock(registry().mutex);
    if (!registry().activeBackend) {
        registry().activeBackend = makeOutputBackend(std::getenv("VELOPHON_OUTPUT"));
        resetVolumes();
    }
    return registry().activeBackend;
}

std::shared_ptr<WaveOutDevice> findDevice(HWAVEOUT handle)
{
    std::lock_guard lock(registry().mutex);
    for (const auto& device : registry().openDevices)
        if (device.get() == handle) return device;
    return nullptr;
}

DWORD loadFlags(const WAVEHDR* header)
{
    return loadHeaderFlags(*header);
}
void storeFlags(WAVEHDR* header, DWORD flags)
{
    storeHeaderFlags(*header, flags);
}

void markDone(WAVEHDR* header)
{
    header->lpNext = nullptr;
    storeFlags(header, (loadFlags(header) | WHDR_DONE) & ~WHDR_INQUEUE);
}

void notify(WaveOutDevice& device, UINT message, uintptr_t param1)
{
    if (device.callback != nullptr) device.callback(&device, message, device.instance, param1, 0);
}

WAVEHDR* popHead(WaveOutDevice& device)
{
    WAVEHDR* header = device.head;
    device.head = header->lpNext;
    if (device.head == nullptr) device.tail = nullptr;
    device.headOffset = 0;
    --device.queued;
    markDone(header);
    return header;
}

int16_t scaleSample16(int16_t sample, DWORD volume)
{
    return static_cast<int16_t>(static_cast<int32_t>(sample) * static_cast<int32_t>(volume) / 0xFFFF);
}

uint8_t scaleSample8(uint8_t sample, DWORD volume)
{
    return static_cast<uint8_t>((static_cast<int32_t>(sample) - 128) * static_cast<int32_t>(volume) / 0xFFFF +
                                128);
}

// Copies `bytes` (whole samples) into `out` with the software volume: the low
// word scales the left (or only) channel, the high word the right.
void applyVolume(const WAVEFORMATEX& format, DWORD volume, const uint8_t* in, uint8_t* out, size_t bytes,
                 size_t startByte)
{
    const DWORD left = volume & 0xFFFF;
    const DWORD right = format.nChannels == 2 ? volume >> 16 : left;
    const size_t sampleBytes = format.wBitsPerSample / 8;
    for (size_t i = 0; i + sampleBytes <= bytes; i += sampleBytes) {
        bool isRight = format.nChannels == 2 && ((startByte + i) / sampleBytes) % 2 == 1;
        DWORD gain = isRight ? right : left;
        if (sampleBytes == 2) {
            int16_t sample;
            std::memcpy(&sample, in + i, 2);
            sample = scaleSample16(sample, gain);
            std::memcpy(out + i, &sample, 2);
        } else if (sampleBytes == 3) {
            // Little-endian 24-bit, sign-extended from its top byte.
            const uint32_t bits = in[i] | in[i + 1] << 8 | static_cast<uint32_t>(in[i + 2]) << 16;
            const int32_t sample = static_cast<int32_t>(bits << 8) >> 8;
            const int32_t scaled =
                static_cast<int32_t>(static_cast<int64_t>(sample) * static_cast<int64_t>(gain) / 0xFFFF);
            out[i] = static_cast<uint8_t>(scaled);
            out[i + 1] = static_cast<uint8_t>(scaled >> 8);
            out[i + 2] = static_cast<uint8_t>(scaled >> 16);
        } else if (sampleBytes == 4) {
            float sample;
            std::memcpy(&sample, in + i, 4);
            sample = gain == 0xFFFF ? sample : sample * (static_cast<float>(gain) / 65535.0f);
            std::memcpy(out + i, &sample, 4);
        } else {
            out[i] = scaleSample8(in[i], gain);
        }
    }
    // A trailing odd byte of a damaged length passes unchanged.
    for (size_t i = bytes - bytes % sampleBytes; i < bytes; ++i) out[i] = in[i];
}

void serviceLoop(WaveOutDevice* device)
{
    std::unique_lock lock(device->mutex);
    const size_t sinkChunk = device->sink->chunkBytes();
    const size_t chunkLimit = sinkChunk == 0 ? scratchBytes : std::min(sinkChunk, scratchBytes);
    for (;;) {
        auto canPlay = [device] { return device->holds == 0 && device->head != nullptr && !device->paused; };
        auto wake = [&] {
            return device->closing || (device->holds == 0 && device->paused != device->sinkPaused) ||
                   canPlay();
        };
        // While the sink still holds sound, look again now and then so the
        // position keeps up with what is heard.
        if (device->playedBytes < device->bytesToSink && device->holds == 0 && !device->paused) {
            device->changed.wait_for(lock, std::chrono::milliseconds(10), wake);
        } else {
            device->changed.wait(lock, wake);
        }
        if (device->closing) return;
        if (device->holds != 0) continue;

        if (device->paused != device->sinkPaused) {
            bool pause = device->paused;
            device->serviceInSink = true;
            lock.unlock();
            pause ? device->sink->pause() : device->sink->resume();
            lock.lock();
            device->serviceInSink = false;
            device->sinkPaused = pause;
            device->changed.notify_all();
            continue;
        }

        if (!canPlay()) {
            if (device->playedBytes < device->bytesToSink) {
                uint64_t generation = device->generation;
                device->serviceInSink = true;
                lock.unlock();
                size_t pending = device->sink->pendingBytes();
                lock.lock();
                device->serviceInSink = false;
                device->changed.notify_all();
                if (generation == device->generation)
                    device->playedBytes =
                        device->bytesToSink - std::min<uint64_t>(pending, device->bytesToSink);
            }
            continue;
        }

        WAVEHDR* header = device->head;
        const size_t length = header->dwBufferLength;
        const size_t offset = std::min(device->headOffset, length);
        size_t bytes = std::min(length - offset, chunkLimit);
        const auto* data = reinterpret_cast<const uint8_t*>(header->lpData) + offset;
        const DWORD volume = device->volume.load(std::memory_order_relaxed);
        const uint64_t generation = device->generation;
        device->serviceInSink = true;
        lock.unlock();

        size_t pending = 0;
        if (bytes > 0) {
            if (volume != unityVolume) {
                applyVolume(device->format, volume, data, device->scratch.data(), bytes, offset);
                data = device->scratch.data();
            }
            device->sink->play(data, bytes);
            pending = device->sink->pendingBytes();
        }

        lock.lock();
        device->serviceInSink = false;
        device->changed.notify_all();
        if (generation != device->generation) continue;  // reset meanwhile: the buffer was returned
        device->headOffset = offset + bytes;
        device->bytesToSink += bytes;
        device->playedBytes = device->bytesToSink - std::min<uint64_t>(pending, device->bytesToSink);
        if (device->headOffset < length) continue;

        WAVEHDR* done = popHead(*device);
        device->serviceInCallback = true;
        lock.unlock();
        notify(*device, WOM_DONE, reinterpret_cast<uintptr_t>(done));
        lock.lock();
        device->serviceInCallback = false;
        device->changed.notify_all();
    }
}

bool onServiceThread(const WaveOutDevice& device)
{
    return std::this_thread::get_id() == device.serviceId;
}

// Returns every queued buffer on this thread; position back to 0.
void resetDevice(WaveOutDevice& device)
{
    std::unique_lock lock(device.mutex);
    ++device.holds;
    ++device.generation;
    if (!device.manual && !onServiceThread(device))
        device.changed.wait(lock, [&] { return !device.serviceInSink && !device.serviceInCallback; });
    WAVEHDR* returned = device.head;
    device.head = device.tail = nullptr;
    device.queued = 0;
    device.headOffset = 0;
    device.bytesToSink = 0;
    device.playedBytes = 0;
    if (device.sink && !device.serviceInSink) device.sink->discard();
    lock.unlock();

    while (returned != nullptr) {
        WAVEHDR* next = returned->lpNext;
        markDone(returned);
        notify(device, WOM_DONE, reinterpret_cast<uintptr_t>(returned));
        returned = next;
    }

    lock.lock();
    --device.holds;
    device.changed.notify_all();
}

bool validHeader(const WAVEHDR* header, UINT headerSize)
{
    return header != nullptr && headerSize >= 32;
}

}  // namespace

// Shared format helpers.

bool isPlainPcm(const WAVEFORMATEX& format)
{
    // 8, 16 or 24-bit integers, or 32-bit floats.
    const bool integer = format.wFormatTag == WAVE_FORMAT_PCM &&
                         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16 || format.wBitsPerSample == 24);
    const bool floats = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32;
    if (!integer && !floats) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 384000) return false;
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

DWORD formatBitsOfShape(WORD channels, WORD bitsPerSample)
{
    // Within each rate's group of four: mono 8, stereo 8, mono 16, stereo 16.
    DWORD shape = (channels == 2 ? 1u : 0u) + (bitsPerSample == 16 ? 2u : 0u);
    DWORD one = 1u << shape;
    return one | (one << 4) | (one << 8);
}

DWORD standardFormatBit(const WAVEFORMATEX& format)
{
    int group = format.nSamplesPerSec == 11025   ? 0
                : format.nSamplesPerSec == 22050 ? 1
                : format.nSamplesPerSec == 44100 ? 2
                                                 : -1;
    if (group < 0) return 0;
    return formatBitsOfShape(format.nChannels, format.wBitsPerSample) & (0xFu << (4 * group));
}

void copyDeviceName(WAVEOUTCAPSA& caps, const std::string& name)
{
    std::memset(caps.szPname, 0, sizeof caps.szPname);
    std::memcpy(caps.szPname, name.data(), std::min(name.size(), sizeof caps.szPname - 1));
}

void setOutputBackend(std::shared_ptr<OutputBackend> next)
{
    std::lock_guard lock(registry().mutex);
    registry().activeBackend = std::move(next);
    resetVolumes();
}

void reselectOutputBackend()
{
    setOutputBackend(nullptr);
}

// Manual-clock devices (the scripted backend).

namespace {

std::vector<std::shared_ptr<WaveOutDevice>> manualDevices()
{
    std::vector<std::shared_ptr<WaveOutDevice>> devices;
    std::lock_guard lock(registry().mutex);
    for (const auto& device : registry().openDevices)
        if (device->manual) devices.push_back(device);
    return devices;
}

}  // namespace

void advanceManualDevices(DWORD frames, bool toEnd)
{
    // Buffers that callbacks write while the clock runs are played by the
    // same advance, as a card would go on playing them.
    constexpr int roundLimit = 1 << 20;
    for (const auto& device : manualDevices()) {
        uint64_t budget = static_cast<uint64_t>(frames) * device->format.nBlockAlign;
        std::vector<WAVEHDR*> completed;
        for (int round = 0; round < roundLimit; ++round) {
            completed.clear();
            {
                std::lock_guard lock(device->mutex);
                if (device->paused || device->closing) break;
                while (device->head != nullptr) {
                    const size_t length = device->head->dwBufferLength;
                    const size_t remaining = length - std::min(device->headOffset, length);
                    if (!toEnd && remaining > budget) {
                        device->headOffset += budget;
                        device->playedBytes += budget;
                        budget = 0;
                        break;
                    }
                    if (!toEnd) budget -= remaining;
                    device->playedBytes += remaining;
                    completed.push_back(popHead(*device));
                }
                device->bytesToSink = device->playedBytes;
            }
            if (completed.empty()) break;
            for (WAVEHDR* header : completed) notify(*device, WOM_DONE, reinterpret_cast<uintptr_t>(header));
        }
    }
}

void forgetManualDevices()
{
    std::lock_guard lock(registry().mutex);
    auto& devices = registry().openDevices;
    devices.erase(
        std::remove_if(devices.begin(), devices.end(), [](const auto& device) { return device->manual; }),
        devices.end());
}

size_t manualQueuedBuffers()
{
    size_t total = 0;
    for (const auto& device : manualDevices()) {
        std::lock_guard lock(device->mutex);
        total += device->queued;
    }
    return total;
}

DWORD manualPlayedFrames()
{
    auto devices = manualDevices();
    if (devices.empty()) return 0;
    std::lock_guard lock(devices.back()->mutex);
    return static_cast<DWORD>(devices.back()->playedBytes / devices.back()->format.nBlockAlign);
}

size_t manualOpenDevices()
{
    return manualDevices().size();
}

// The service.

UINT waveOutGetNumDevs()
{
    return backend()->deviceCount();
}

MMRESULT waveOutGetDevCapsA(uintptr_t deviceId, WAVEOUTCAPSA* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
    auto service = backend();
    UINT count = service->deviceCount();
    if (deviceId == WAVE_MAPPER || deviceId == UINTPTR_MAX) {
        if (count == 0) return MMSYSERR_NODRIVER;
        deviceId = 0;
    }
    if (deviceId >= count) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    return service->capabilities(static_cast<UINT>(deviceId), *caps);
}

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags)
{
    auto service = backend();
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    const DWORD callbackType = flags & 0x00070000u;
    auto finish = [&](int index, MMRESULT result) {
        if (format != nullptr) service->noteOpen(deviceId, index, *format, flags, result);
        return result;
    };
    if (format == nullptr) return finish(-1, MMSYSERR_INVALPARAM);
    if (!query && handle == nullptr) return finish(-1, MMSYSERR_INVALPARAM);
    if (callbackType != 0 && callbackType != CALLBACK_FUNCTION) return finish(-1, MMSYSERR_INVALPARAM);
    if (handle != nullptr && !query) *handle = nullptr;

    const UINT count = service->deviceCount();
    int index = -1;
    if (deviceId == WAVE_MAPPER) {
        if (count == 0) return finish(-1, MMSYSERR_NODRIVER);
        for (UINT i = 0; i < count && index < 0; ++i)
            if (isPlainPcm(*format) && service->accepts(i, *format)) index = static_cast<int>(i);
    } else {
        if (deviceId >= count) return finish(-1, MMSYSERR_BADDEVICEID);
        if (isPlainPcm(*format) && service->accepts(deviceId, *format)) index = static_cast<int>(deviceId);
    }

    MMRESULT planned =
        service->plannedFailure(query ? OutputBackend::Call::query : OutputBackend::Call::open);
    if (planned != MMSYSERR_NOERROR) return finish(index, planned);
    if (index < 0) return finish(-1, WAVERR_BADFORMAT);
    if (query) return finish(index, MMSYSERR_NOERROR);

    auto device = std::make_shared<WaveOutDevice>();
    device->backend = service;
    device->deviceIndex = static_cast<UINT>(index);
    device->format = *format;
    device->callback = callbackType == CALLBACK_FUNCTION ? reinterpret_cast<WaveOutProc>(callback) : nullptr;
    device->instance = instance;
    device->manual = service->manualClock();
    device->volume.store(volumeOf(device->deviceIndex).load(std::memory_order_relaxed));
    MMRESULT result = MMSYSERR_NOERROR;
    device->sink = service->openSink(device->deviceIndex, *format, result);
    if (!device->sink) return finish(index, result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result);
    device->scratch.resize(scratchBytes);
    if (!device->manual) {
        device->service = std::thread(serviceLoop, device.get());
        device->serviceId = device->service.get_id();
    }
    {
        std::lock_guard lock(registry().mutex);
        registry().openDevices.push_back(device);
    }
    *handle = device.get();
    // Whatever failed before, this device opened and has not failed yet.
    noteDeviceFailure(nullptr);
    finish(index, MMSYSERR_NOERROR);
    notify(*device, WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
    if (loadFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    MMRESULT planned = device->backend->plannedFailure(OutputBackend::Call::prepare);
    if (planned != MMSYSERR_NOERROR) return planned;
    storeFlags(header, loadFlags(header) | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->mutex);
    if (loadFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    storeFlags(header, loadFlags(header) & ~WHDR_PREPARED);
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
    const DWORD flags = loadFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (header->lpData == nullptr && header->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
    if (device->closing) return MMSYSERR_INVALHANDLE;
    device->backend->noteWrite(device->deviceIndex, *header);
    header->lpNext = nullptr;
    storeFlags(header, (flags & ~WHDR_DONE) | WHDR_INQUEUE);
    if (device->tail != nullptr)
        device->tail->lpNext = header;
    else
        device->head = header;
    device->tail = header;
    ++device->queued;
    device->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    resetDevice(*device);
    return MMSYSERR_NOERROR;
}

namespace {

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

MMRESULT waveOutPause(HWAVEOUT handle) { return setPaused(handle, true); }

MMRESULT waveOutRestart(HWAVEOUT handle) { return setPaused(handle, false); }

MMRESULT waveOutClose(HWAVEOUT handle)
{
    auto device = findDevice(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    {
        std::unique_lock lock(device->mutex);
        if (device->queued > 0) return WAVERR_STILLPLAYING;
        // The service thread cannot join itself.
        if (!device->manual && onServiceThread(*device)) return MMSYSERR_ERROR;
        device->closing = true;
        device->changed.notify_all();
    }
    {
        std::lock_guard lock(registry().mutex);
        registry().openDevices.erase(
            std::find(registry().openDevices.begin(), registry().openDevices.end(), device));
    }
    if (device->service.joinable()) device->service.join();
    device->sink->close();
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
    const uint64_t frames = bytes / device->format.nBlockAlign;
    switch (time->wType) {
        case TIME_SAMPLES:
            time->u.sample = static_cast<DWORD>(frames);
            break;
        case TIME_MS:
            time->u.ms = static_cast<DWORD>(frames * 1000 / device->format.nSamplesPerSec);
            break;
        default:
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
    device->volume.store(volume, std::memory_order_relaxed);
    volumeOf(device->deviceIndex).store(volume, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

}  // namespace velophon::platform
