// SPDX-License-Identifier: MIT
// The null devices: accept every plain PCM format and play nothing. The
// paced one takes as long as a sound card would, so positions and WOM_DONE
// keep real time; null:fast finishes each buffer at once.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/output_backend.h"
#include "platform/wave_formats.h"

namespace velophon::platform {

namespace {

class NullSink final : public DeviceSink {
public:
    using Lead = std::chrono::steady_clock::duration;
    static constexpr std::chrono::milliseconds allowedLead{25};

    NullSink(const WAVEFORMATEX& format, bool paced) : format_(format), paced_(paced) {}

    // A tenth of a second of sound at a time: pause and reset take effect
    // within that.
    size_t chunkBytes() const override
    {
        if (!paced_) return 0;
        size_t bytes = format_.nAvgBytesPerSec / 10;
        return std::max<size_t>(bytes - bytes % format_.nBlockAlign, format_.nBlockAlign);
    }

    // The device may run ahead of the clock by a little, as a card's own
    // buffer does: a short piece (the tail of a buffer, a small buffer) is
    // taken at once, and the thread sleeps only once it is further ahead,
    // then until the clock has caught up. That is one wake-up per buffer of
    // a tenth of a second instead of one per piece.
    void play(const uint8_t*, size_t bytes) override
    {
        if (!paced_) return;
        using Clock = std::chrono::steady_clock;
        const auto now = Clock::now();
        // After a pause, a reset or a stretch with nothing to play the
        // device starts again from now rather than catching up.
        if (!running_) deadline_ = now + heldLead_;
        if (deadline_ < now) deadline_ = now;
        running_ = true;
        heldLead_ = {};
        const auto frames = bytes / format_.nBlockAlign;
        deadline_ += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / format_.nSamplesPerSec));
        if (deadline_ - now > allowedLead) std::this_thread::sleep_until(deadline_);
    }

    // What was taken ahead of the clock counts as not yet heard, so the
    // position follows the clock exactly.
    size_t pendingBytes() override
    {
        if (!paced_) return 0;
        const auto lead = running_ ? deadline_ - std::chrono::steady_clock::now() : heldLead_;
        if (lead <= lead.zero()) return 0;
        const auto frames =
            static_cast<size_t>(std::chrono::duration<double>(lead).count() * format_.nSamplesPerSec);
        return frames * format_.nBlockAlign;
    }

    void pause() override
    {
        if (running_) heldLead_ = std::max(deadline_ - std::chrono::steady_clock::now(), Lead::zero());
        running_ = false;
    }
    void discard() override
    {
        running_ = false;
        heldLead_ = {};
    }

private:
    WAVEFORMATEX format_;
    bool paced_;
    bool running_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    // Taken ahead when the device paused: heard after it resumes.
    Lead heldLead_{};
};

class NullBackend final : public OutputBackend {
public:
    explicit NullBackend(bool paced) : paced_(paced) {}
    UINT deviceCount() override { return 1; }
    MMRESULT capabilities(UINT, WAVEOUTCAPSA& caps) override
    {
        copyDeviceName(caps, paced_ ? "null" : "null:fast");
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        caps.vDriverVersion = 0x0100;
        return MMSYSERR_NOERROR;
    }
    bool accepts(UINT, const WAVEFORMATEX& format) override { return isPlainPcm(format); }
    std::unique_ptr<DeviceSink> openSink(UINT, const WAVEFORMATEX& format, MMRESULT&) override
    {
        return std::make_unique<NullSink>(format, paced_);
    }

private:
    bool paced_;
};

}  // namespace

std::shared_ptr<OutputBackend> makeNullBackend(bool paced)
{
    return std::make_shared<NullBackend>(paced);
}

}  // namespace velophon::platform
