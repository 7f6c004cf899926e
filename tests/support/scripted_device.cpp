// SPDX-License-Identifier: MIT
// The scripted wave-output device for unit tests: chosen capabilities,
// planned failures, a log of opens and writes, and a manual clock. It is a
// backend with its own clock: the service starts no thread for its devices,
// and the clock below plays their queued buffers on the test's thread.
#include "support/scripted_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os_services.h"
#include "platform/output_backend.h"
#include "platform/wave_formats.h"
#include "platform/wave_out_device.h"

namespace velophon::platform {

namespace {

// Plays the part of a sound card for tests. The backend answers the wave-output service from the
// scripted setups, fails calls as planned, and logs opens and writes. The buffers themselves wait
// in the service's device queues until advanceClock consumes them and fires the callbacks on the
// caller's thread. One mutex guards the pointer to the installed backend and another, inside the
// backend, guards its plans, counts and logs; the first is released before the second is taken.
struct FailurePlan {
    MMRESULT result = MMSYSERR_NOERROR;
    unsigned after = 0;
    unsigned count = 0;
};

class ScriptedSink final : public DeviceSink {
public:
    // The sink discards everything, because the manual clock takes buffers straight from the
    // device queue.
    size_t chunkBytes() const override { return 0; }
    void play(const uint8_t*, size_t) override {}
};

class ScriptedBackend final : public OutputBackend {
public:
    explicit ScriptedBackend(std::vector<ScriptedDeviceSetup> devices) : devices_(std::move(devices)) {}

    UINT deviceCount() override { return static_cast<UINT>(devices_.size()); }

    MMRESULT capabilities(UINT device, WAVEOUTCAPSA& caps) override
    {
        // The index is not checked here, so it must be below deviceCount().
        const ScriptedDeviceSetup& script = devices_[device];
        if (script.capsFail) return MMSYSERR_ERROR;
        copyDeviceName(caps, script.name);
        caps.dwFormats = script.formats;
        caps.wChannels = script.channels;
        caps.vDriverVersion = 0x0100;
        return MMSYSERR_NOERROR;
    }

    bool accepts(UINT device, const WAVEFORMATEX& format) override
    {
        const ScriptedDeviceSetup& script = devices_[device];
        // A format with a standard bit is decided by that bit alone and never reaches the
        // acceptsOtherRates rule. 48000 Hz has no such bit, so 16-bit stereo at that rate needs
        // the flag and some 16-bit stereo bit in formats.
        if (DWORD bit = standardFormatBit(format)) return (script.formats & bit) != 0;
        return script.acceptsOtherRates &&
               (script.formats & formatBitsOfShape(format.nChannels, format.wBitsPerSample)) != 0;
    }

    std::unique_ptr<DeviceSink> openSink(UINT, const WAVEFORMATEX&, MMRESULT&) override
    {
        return std::make_unique<ScriptedSink>();
    }

    bool externalClock() const override { return true; }

    MMRESULT plannedFailure(Call call) override
    {
        std::lock_guard lock(mutex_);
        // With after 1 and count 2, the first call uses up after and succeeds, the next two return
        // the planned result, and the fourth succeeds again. The call is counted before the plan
        // is consulted, so failures count too.
        FailurePlan& plan = plans_[static_cast<int>(call)];
        ++calls_[static_cast<int>(call)];
        if (plan.after > 0) {
            --plan.after;
            return MMSYSERR_NOERROR;
        }
        if (plan.count == 0) return MMSYSERR_NOERROR;
        --plan.count;
        return plan.result;
    }

    void noteOpen(UINT deviceId, int deviceIndex, const WAVEFORMATEX& format, DWORD flags,
                  MMRESULT result) override
    {
        std::lock_guard lock(mutex_);
        opens_.push_back({deviceId, deviceIndex, format, flags, result});
    }

    void noteWrite(UINT device, const WAVEHDR& header) override
    {
        std::lock_guard lock(mutex_);
        const auto* bytes = reinterpret_cast<const uint8_t*>(header.lpData);
        // The bytes are copied because the caller may refill the buffer later; the header is kept
        // only as a pointer. A null lpData gives an empty range whatever dwBufferLength says.
        writes_.push_back(
            {static_cast<int>(device), &header,
             std::vector<uint8_t>(bytes, bytes == nullptr ? bytes : bytes + header.dwBufferLength)});
        written_.notify_all();
    }

    void plan(ScriptedCall call, FailurePlan plan)
    {
        std::lock_guard lock(mutex_);
        // Both this and plannedFailure index by the enumerator's number, so the values of
        // ScriptedCall and the service's Call must agree.
        plans_[static_cast<int>(call)] = plan;
    }

    std::vector<ScriptedOpenRecord> opens()
    {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so a test can walk it while other threads go on
        // logging.
        return opens_;
    }
    std::vector<ScriptedWriteRecord> writes()
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    unsigned callCount(ScriptedCall call)
    {
        std::lock_guard lock(mutex_);
        return calls_[static_cast<int>(call)];
    }
    bool waitForWrites(size_t count, DWORD timeoutMs)
    {
        std::unique_lock lock(mutex_);
        // The condition looks at the total since installation, so a wait for writes already logged
        // returns at once, and a spurious wake-up goes back to waiting.
        auto enough = [&] { return writes_.size() >= count; };
        if (timeoutMs == INFINITE) {
            written_.wait(lock, enough);
            return true;
        }
        return written_.wait_for(lock, std::chrono::milliseconds(timeoutMs), enough);
    }

private:
    const std::vector<ScriptedDeviceSetup> devices_;
    std::mutex mutex_;
    std::condition_variable written_;
    // One entry for each ScriptedCall value; a new enumerator needs both arrays enlarged.
    FailurePlan plans_[4];
    unsigned calls_[4] = {};
    std::vector<ScriptedOpenRecord> opens_;
    std::vector<ScriptedWriteRecord> writes_;
};

std::mutex installedMutex;
std::shared_ptr<ScriptedBackend> installed;

// Hands out a shared pointer, so the backend stays alive for the caller even if another one is
// installed meanwhile.
std::shared_ptr<ScriptedBackend> current()
{
    std::lock_guard lock(installedMutex);
    return installed;
}

// The open devices of the scripted backends, in the order they were opened.
std::vector<std::shared_ptr<WaveOutDevice>> clockedDevices()
{
    std::vector<std::shared_ptr<WaveOutDevice>> devices = openDevices();
    // Devices opened on other backends are playing by their own means and must not be touched by
    // the manual clock.
    std::erase_if(devices, [](const auto& device) { return !device->externalClock; });
    return devices;
}

void forgetClockedDevices()
{
    for (const auto& device : clockedDevices()) unregisterDevice(device);
}

// Plays `frames` on every open scripted device that is not paused (toEnd:
// everything queued) and returns the completed buffers through their
// callbacks on this thread. Buffers that callbacks write while the clock
// runs are played by the same advance, as a card would go on playing them.
void advanceClock(DWORD frames, bool toEnd)
{
    constexpr int roundLimit = 1 << 20;
    for (const auto& device : clockedDevices()) {
        // The budget is in bytes and belongs to one device: 100 frames of 16-bit stereo give 400.
        // It carries over between rounds, so buffers written by callbacks use only what is left.
        uint64_t budget = static_cast<uint64_t>(frames) * device->format.nBlockAlign;
        std::vector<WAVEHDR*> completed;
        // Bounds the loop when a callback writes a new buffer for every one completed, which would
        // otherwise keep playAllScripted running forever.
        for (int round = 0; round < roundLimit; ++round) {
            completed.clear();
            {
                // The lock covers only the queue work and is released before the callbacks run, so
                // they can use the device without finding its mutex held.
                std::lock_guard lock(device->mutex);
                // Checked again each round, since a callback may have paused or closed the device.
                if (device->paused || device->closing) break;
                while (device->head != nullptr) {
                    const size_t length = device->head->dwBufferLength;
                    const size_t remaining = length - std::min(device->headOffset, length);
                    // With 400 bytes of budget and queued buffers of 300 and 1000, the first
                    // completes and leaves 100, and the second stops at offset 100. A remainder
                    // equal to the budget completes the buffer.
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
            // Only a completed buffer leads to a callback, so without one nothing new can have
            // been queued by this thread.
            if (completed.empty()) break;
            for (WAVEHDR* header : completed) notify(*device, WOM_DONE, reinterpret_cast<uintptr_t>(header));
        }
    }
}

}  // namespace

void installScriptedDevices(const std::vector<ScriptedDeviceSetup>& devices)
{
    forgetClockedDevices();
    // A fresh backend object is what empties the logs, counts and plans.
    auto backend = std::make_shared<ScriptedBackend>(devices);
    {
        std::lock_guard lock(installedMutex);
        installed = backend;
    }
    setOutputBackend(backend);
}

void removeScriptedDevices()
{
    {
        std::lock_guard lock(installedMutex);
        installed.reset();
    }
    setOutputBackend(nullptr);
}

void dropScriptedDevices()
{
    forgetClockedDevices();
    removeScriptedDevices();
}

void failScriptedCall(ScriptedCall call, MMRESULT result, unsigned count, unsigned after)
{
    // The initialiser follows the field order of FailurePlan, with after before count, the reverse
    // of this function's parameters. Without an installed backend the request is dropped.
    if (auto backend = current()) backend->plan(call, {result, after, count});
}

void advanceScriptedClock(DWORD samples)
{
    advanceClock(samples, false);
}
void playAllScripted()
{
    // The frame count is ignored when playing to the end.
    advanceClock(0, true);
}

std::vector<ScriptedOpenRecord> scriptedOpens()
{
    auto backend = current();
    return backend ? backend->opens() : std::vector<ScriptedOpenRecord>{};
}

std::vector<ScriptedWriteRecord> scriptedWrites()
{
    auto backend = current();
    return backend ? backend->writes() : std::vector<ScriptedWriteRecord>{};
}

unsigned scriptedCallCount(ScriptedCall call)
{
    auto backend = current();
    return backend ? backend->callCount(call) : 0;
}

bool waitForScriptedWrites(size_t count, DWORD timeoutMs)
{
    auto backend = current();
    return backend && backend->waitForWrites(count, timeoutMs);
}

size_t scriptedQueuedBuffers()
{
    size_t total = 0;
    for (const auto& device : clockedDevices()) {
        // Devices are locked one at a time, so the total is exact only while no other thread
        // writes.
        std::lock_guard lock(device->mutex);
        total += device->queued;
    }
    return total;
}

DWORD scriptedPlayedSamples()
{
    auto devices = clockedDevices();
    if (devices.empty()) return 0;
    std::lock_guard lock(devices.back()->mutex);
    // The list is in opening order, so the last entry is the newest device. 400 played bytes at 4
    // bytes a frame give 100.
    return static_cast<DWORD>(devices.back()->playedBytes / devices.back()->format.nBlockAlign);
}

size_t scriptedOpenDevices()
{
    return clockedDevices().size();
}

}  // namespace velophon::platform
