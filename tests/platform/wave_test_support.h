// SPDX-License-Identifier: MIT
// Helpers for the wave-output tests: a callback that logs what it is given,
// PCM formats and buffers with known samples.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace velophon::platform::test {

struct CallbackEntry {
    UINT message;
    WAVEHDR* header;
    std::thread::id thread;
};

// Give `&log` as the callback instance of waveOutOpen with CallbackLog::proc.
class CallbackLog {
public:
    static void proc(HWAVEOUT device, UINT message, uintptr_t instance, uintptr_t param1, uintptr_t)
    {
        auto* log = reinterpret_cast<CallbackLog*>(instance);
        auto* header = reinterpret_cast<WAVEHDR*>(param1);
        if (log->onDone && message == WOM_DONE) log->onDone(device, header);
        std::lock_guard lock(log->mutex_);
        log->entries_.push_back({message, header, std::this_thread::get_id()});
        log->changed_.notify_all();
    }
    uintptr_t instance() { return reinterpret_cast<uintptr_t>(this); }

    // Waits for the n-th WOM_DONE; false if it has not come within a minute.
    bool waitForDone(size_t n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return countLocked(WOM_DONE) >= n; });
    }
    std::vector<CallbackEntry> entries()
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<WAVEHDR*> doneHeaders()
    {
        std::vector<WAVEHDR*> headers;
        for (const auto& entry : entries())
            if (entry.message == WOM_DONE) headers.push_back(entry.header);
        return headers;
    }
    size_t count(UINT message)
    {
        std::lock_guard lock(mutex_);
        return countLocked(message);
    }

    // Called first on every WOM_DONE, on the thread that delivers it.
    void (*onDone)(HWAVEOUT, WAVEHDR*) = nullptr;

private:
    size_t countLocked(UINT message) const
    {
        size_t n = 0;
        for (const auto& entry : entries_) n += entry.message == message;
        return n;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CallbackEntry> entries_;
};

inline WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits = 16)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// A buffer of 16-bit samples with a header pointing at it.
struct PcmBuffer {
    PcmBuffer(size_t values, int seed) : samples(values)
    {
        for (size_t i = 0; i < values; ++i)
            samples[i] = static_cast<int16_t>((i * 2654435761u + seed * 40503u) >> 8);
        header.lpData = reinterpret_cast<char*>(samples.data());
        header.dwBufferLength = static_cast<DWORD>(values * 2);
    }
    PcmBuffer(const PcmBuffer&) = delete;
    std::vector<int16_t> samples;
    WAVEHDR header{};
};

}  // namespace velophon::platform::test
