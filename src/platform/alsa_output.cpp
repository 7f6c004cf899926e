// SPDX-License-Identifier: MIT
// The alsa / alsa:NAME device: plays through one ALSA PCM. Its capabilities
// are what the PCM's hardware parameters accept.
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/alsa_library.h"
#include "platform/output_backend.h"
#include "platform/sample_containers.h"
#include "platform/wave_formats.h"

namespace velophon::platform {

namespace {

// Only called once alsaLibrary() answered the library's calls.
const AlsaLibrary& alsa()
{
    return *alsaLibrary();
}

// Both times are requests that openSink passes to the PCM. When granted they make five periods per
// buffer. At 44100 Hz a 20 ms period is 882 frames, or 3528 bytes of 16-bit stereo.
constexpr unsigned bufferMicroseconds = 100000;
constexpr unsigned periodMicroseconds = 20000;

// 24-bit samples go in 3 bytes where the PCM takes them so, else in 32-bit
// containers (many cards take only those), high-aligned first.
constexpr TwentyFourBitContainer containerOrder[] = {
    TwentyFourBitContainer::packed, TwentyFourBitContainer::high, TwentyFourBitContainer::low};

snd_pcm_format_t alsaFormat(const WAVEFORMATEX& format, TwentyFourBitContainer container)
{
    // The tag is tested before the width because a 32-bit float format would otherwise fall
    // through to the 16-bit answer at the end.
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return SND_PCM_FORMAT_FLOAT_LE;
    if (format.wBitsPerSample == 24) {
        // S32_LE fills all four bytes, so the sample sits in the upper three. S24_LE keeps it in
        // the lower three bytes of a four-byte word, and S24_3LE has no fourth byte. The container
        // chosen here must be the one the samples are later widened into.
        if (container == TwentyFourBitContainer::high) return SND_PCM_FORMAT_S32_LE;
        if (container == TwentyFourBitContainer::low) return SND_PCM_FORMAT_S24_LE;
        return SND_PCM_FORMAT_S24_3LE;
    }
    return format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
}

// The first container of containerOrder the PCM's parameter space holds for
// this format (any other format has one sample layout: packed).
bool chooseContainer(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, const WAVEFORMATEX& format,
                     TwentyFourBitContainer& chosen)
{
    for (TwentyFourBitContainer container : containerOrder) {
        // A result of 0 means the format is still possible in params as narrowed so far, so the
        // caller sets the access mode first. The test itself narrows nothing, and the caller still
        // has to set the chosen format.
        if (alsa().snd_pcm_hw_params_test_format(pcm, params, alsaFormat(format, container)) == 0) {
            chosen = container;
            return true;
        }
        // For these formats alsaFormat ignores the container, so another round would repeat the
        // same failed test.
        if (format.wBitsPerSample != 24 || format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return false;
    }
    return false;
}

// Whether the PCM's parameter space holds this shape and rate.
bool pcmAccepts(snd_pcm_t* pcm, const WAVEFORMATEX& format)
{
    snd_pcm_hw_params_t* params = nullptr;
    if (alsa().snd_pcm_hw_params_malloc(&params) < 0) return false;
    TwentyFourBitContainer container = TwentyFourBitContainer::packed;
    // Each set call narrows the parameter space for the next one, so the final rate test answers
    // for access, format, channels and rate together. The space is never installed on the PCM,
    // which lets capabilities() probe many shapes through one open handle. The last argument 0
    // asks for exactly this rate, not a neighbouring one.
    bool ok = alsa().snd_pcm_hw_params_any(pcm, params) >= 0 &&
              alsa().snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              chooseContainer(pcm, params, format, container) &&
              alsa().snd_pcm_hw_params_set_format(pcm, params, alsaFormat(format, container)) >= 0 &&
              alsa().snd_pcm_hw_params_set_channels(pcm, params, format.nChannels) >= 0 &&
              alsa().snd_pcm_hw_params_test_rate(pcm, params, format.nSamplesPerSec, 0) >= 0;
    alsa().snd_pcm_hw_params_free(params);
    return ok;
}

WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // Bytes per frame: 2 channels of 16 bits give 4, so 44100 Hz comes to 176400 bytes per second
    // on the next line.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

class AlsaSink final : public DeviceSink {
public:
    // The sink takes over the open PCM and closes it in close(). Byte counts seen from outside
    // stay in the caller's format even when samples are widened: 882 frames of 24-bit stereo are
    // 5292 bytes in periodBytes_ but need 7056 in widened_.
    AlsaSink(snd_pcm_t* pcm, const WAVEFORMATEX& format, snd_pcm_uframes_t period, bool canPause,
             TwentyFourBitContainer container)
        : pcm_(pcm),
          format_(format),
          periodBytes_(period * format.nBlockAlign),
          canPause_(canPause),
          container_(format.wBitsPerSample == 24 ? container : TwentyFourBitContainer::packed)
    {
        // Room for one period widened: play() gets a period at most.
        if (container_ != TwentyFourBitContainer::packed) widened_.resize(period * format.nChannels * 4);
    }
    ~AlsaSink() override { close(); }

    // One period at a time keeps pause and reset prompt.
    size_t chunkBytes() const override { return periodBytes_; }

    void play(const uint8_t* data, size_t bytes) override
    {
        // Whole frames only: bytes of an incomplete frame at the end are not played.
        const size_t frames = bytes / format_.nBlockAlign;
        if (container_ == TwentyFourBitContainer::packed) {
            write(data, frames, format_.nBlockAlign);
            return;
        }
        // 24-bit samples widened into the PCM's containers, a period at a time.
        const size_t wideFrameBytes = format_.nChannels * 4u;
        // Frames that fit in widened_, which is one period. A longer request is still handled, in
        // several rounds.
        const size_t piece = widened_.size() / wideFrameBytes;
        // The failure flag is tested here too, so a lost device ends the loop instead of widening
        // samples that write() would drop.
        for (size_t done = 0; done < frames && !failed_;) {
            const size_t count = std::min(piece, frames - done);
            widenTwentyFourBit(data + done * format_.nBlockAlign, count * format_.nChannels, container_,
                               widened_.data());
            write(widened_.data(), count, wideFrameBytes);
            done += count;
        }
    }

    size_t pendingBytes() override
    {
        if (pcm_ == nullptr) return 0;
        snd_pcm_state_t state = alsa().snd_pcm_state(pcm_);
        // In other states, such as after an underrun, nothing is counted as waiting to be played.
        if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED &&
            state != SND_PCM_STATE_PAUSED)
            return 0;
        snd_pcm_sframes_t delay = 0;
        if (alsa().snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return 0;
        // Less than the start threshold stays unplayed unless started.
        if (state == SND_PCM_STATE_PREPARED) alsa().snd_pcm_start(pcm_);
        // The delay is counted in frames and converted with the caller's frame size, not the
        // widened one, so the result matches the bytes handed to play().
        return static_cast<size_t>(delay) * format_.nBlockAlign;
    }

    void pause() override
    {
        if (pcm_ == nullptr) return;
        // The tests run left to right, so the PCM is asked to pause only when it can and is
        // running. The flag ends up true only if that request succeeded.
        pausedInPcm_ = canPause_ && alsa().snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING &&
                       alsa().snd_pcm_pause(pcm_, 1) == 0;
        if (!pausedInPcm_) {
            // Without a pause of its own the PCM is stopped at once and its queued frames are
            // discarded. It must then be prepared, since a dropped PCM accepts no writes.
            alsa().snd_pcm_drop(pcm_);
            alsa().snd_pcm_prepare(pcm_);
        }
    }

    void resume() override
    {
        if (pcm_ == nullptr) return;
        if (pausedInPcm_) alsa().snd_pcm_pause(pcm_, 0);
        pausedInPcm_ = false;
        // A PCM that has just been unpaused is running and is left alone. One that is not running
        // is made ready, and the next writes start it.
        if (alsa().snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) alsa().snd_pcm_prepare(pcm_);
    }

    void discard() override
    {
        if (pcm_ == nullptr) return;
        alsa().snd_pcm_drop(pcm_);
        alsa().snd_pcm_prepare(pcm_);
        // Dropping also ends a pause held in the PCM. If the flag stayed set, resume() would try
        // to release a pause that no longer exists.
        pausedInPcm_ = false;
    }

    void close() override
    {
        if (pcm_ == nullptr) return;
        // Draining waits until the queued frames have been played. A paused or merely prepared PCM
        // skips this and closes without playing them.
        if (alsa().snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) alsa().snd_pcm_drain(pcm_);
        alsa().snd_pcm_close(pcm_);
        // The null pointer turns later calls into no-ops, so the destructor may follow an explicit
        // close().
        pcm_ = nullptr;
    }

private:
    // Returns once all frames are accepted or the device has failed. The PCM was opened in
    // blocking mode, so snd_pcm_writei waits for room and paces the caller. frameBytes is the
    // frame size of data as passed in, widened or not.
    void write(const uint8_t* data, size_t count, size_t frameBytes)
    {
        auto frames = static_cast<snd_pcm_uframes_t>(count);
        while (frames > 0 && pcm_ != nullptr && !failed_) {
            snd_pcm_sframes_t written = alsa().snd_pcm_writei(pcm_, data, frames);
            if (written == -EAGAIN || written == -EINTR) continue;
            // snd_pcm_recover prepares the PCM again after an underrun or a suspend, and its last
            // argument keeps it silent. It hands back errors it cannot deal with, and those end
            // playback.
            if (written < 0 && alsa().snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
                // The device is gone (a sound server that died, a card
                // unplugged): nothing more can be played into it.
                noteDeviceFailure(alsa().snd_strerror(static_cast<int>(written)));
                // Nothing clears this flag, so later play() calls write nothing for the rest of
                // the sink's life.
                failed_ = true;
                return;
            }
            // A recovered error arrives here still negative. data and frames have not moved, so
            // the same samples are offered again.
            if (written <= 0) continue;
            // A write may be accepted in part: if 500 of 882 frames are taken, 382 remain and data
            // advances by 500 frames.
            frames -= static_cast<snd_pcm_uframes_t>(written);
            data += static_cast<size_t>(written) * frameBytes;
        }
    }

    snd_pcm_t* pcm_;
    WAVEFORMATEX format_;
    size_t periodBytes_;
    bool canPause_;
    TwentyFourBitContainer container_;
    // Stays empty when the samples go out as they came.
    std::vector<uint8_t> widened_;
    // Set while the PCM's own pause holds the queued frames, as opposed to a pause made by
    // dropping them.
    bool pausedInPcm_ = false;
    bool failed_ = false;
};

// ALSA reports failures as negated errno values, hence the minus signs.
const char* openFailureText(int error)
{
    if (error == -EBUSY) return "the device is busy";
    if (error == -ENOENT || error == -ENODEV || error == -ENXIO) return "no such device";
    return alsa().snd_strerror(error);
}

// Holds no PCM open between calls: the constructor, capabilities() and accepts() each open it
// briefly, and openSink gives its handle to the sink. Keeping one open here could make the device
// busy for the sink.
class AlsaBackend final : public OutputBackend {
public:
    explicit AlsaBackend(std::string name) : name_(std::move(name))
    {
        if (alsaLibrary() == nullptr) {
            noteDeviceFailure("ALSA's library (libasound.so.2) cannot be loaded");
            return;
        }
        // ALSA's own messages never reach the user's terminal: failures are
        // told in words by the host, from deviceFailure().
        silenceAlsaMessages();
        snd_pcm_t* pcm = nullptr;
        // Non-blocking, so a device in use reports busy at once instead of making the constructor
        // wait.
        const int error = alsa().snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        // Decided once: a PCM that appears or vanishes later does not change deviceCount().
        present_ = error >= 0;
        if (present_) {
            alsa().snd_pcm_close(pcm);
        } else {
            noteDeviceFailure(openFailureText(error));
        }
    }

    UINT deviceCount() override { return present_ ? 1 : 0; }

    MMRESULT capabilities(UINT, WAVEOUTCAPSA& caps) override
    {
        std::lock_guard lock(mutex_);
        // The probe runs until it has succeeded once. If the open fails, capsKnown_ stays false
        // and the next call tries again.
        if (!capsKnown_) {
            snd_pcm_t* pcm = nullptr;
            if (alsa().snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
                return MMSYSERR_NODRIVER;
            static constexpr DWORD rates[3] = {11025, 22050, 44100};
            formats_ = 0;
            for (int group = 0; group < 3; ++group)
                for (int shape = 0; shape < 4; ++shape) {
                    // Bit 0 of shape selects stereo and bit 1 selects 16 bits, the order of the
                    // WAVE_FORMAT_ bits. Group 2 with shape 3, 44100 Hz stereo 16-bit, sets bit
                    // 11, which is 0x800.
                    WORD channels = (shape & 1) ? 2 : 1;
                    WORD bits = (shape & 2) ? 16 : 8;
                    if (pcmAccepts(pcm, pcmFormat(channels, rates[group], bits)))
                        formats_ |= 1u << (4 * group + shape);
                }
            // 0xAAA has bits 1, 3, 5, 7, 9 and 11 set, the stereo shapes, so one accepted stereo
            // shape at any of the rates is enough for two channels.
            channels_ = pcmAccepts(pcm, pcmFormat(2, 44100, 16)) || (formats_ & 0xAAA) ? 2 : 1;
            alsa().snd_pcm_close(pcm);
            capsKnown_ = true;
        }
        copyDeviceName(caps, "alsa:" + name_);
        caps.dwFormats = formats_;
        caps.wChannels = channels_;
        caps.vDriverVersion = 0x0100;
        return MMSYSERR_NOERROR;
    }

    bool accepts(UINT, const WAVEFORMATEX& format) override
    {
        snd_pcm_t* pcm = nullptr;
        if (alsa().snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            // Busy, for example with our own open: answer from what it offered.
            std::lock_guard lock(mutex_);
            // formats_ holds only the twelve probed shapes, so other formats are refused here, and
            // so is everything before the first successful probe.
            return capsKnown_ && (formats_ & standardFormatBit(format)) != 0;
        }
        bool ok = pcmAccepts(pcm, format);
        alsa().snd_pcm_close(pcm);
        return ok;
    }

    std::unique_ptr<DeviceSink> openSink(UINT, const WAVEFORMATEX& format, MMRESULT& result) override
    {
        snd_pcm_t* pcm = nullptr;
        // Opened in blocking mode, unlike the probes, because the sink relies on writes that wait
        // for room.
        if (const int error = alsa().snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
            error < 0) {
            noteDeviceFailure(openFailureText(error));
            // The same code is returned for every open failure; the noted text tells them apart.
            result = MMSYSERR_ALLOCATED;
            return nullptr;
        }
        // Both start as null because the chain below stops at its first failure, and the cleanup
        // must free only what was allocated.
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_uframes_t period = 0;
        TwentyFourBitContainer container = TwentyFourBitContainer::packed;
        snd_pcm_uframes_t buffer = 0;
        unsigned bufferTime = bufferMicroseconds;
        unsigned periodTime = periodMicroseconds;
        bool ok = alsa().snd_pcm_hw_params_malloc(&hw) >= 0 && alsa().snd_pcm_sw_params_malloc(&sw) >= 0 &&
                  alsa().snd_pcm_hw_params_any(pcm, hw) >= 0 &&
                  alsa().snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                  chooseContainer(pcm, hw, format, container) &&
                  alsa().snd_pcm_hw_params_set_format(pcm, hw, alsaFormat(format, container)) >= 0 &&
                  alsa().snd_pcm_hw_params_set_channels(pcm, hw, format.nChannels) >= 0 &&
                  alsa().snd_pcm_hw_params_set_rate(pcm, hw, format.nSamplesPerSec, 0) >= 0;
        if (ok) {
            // Latency targets; a PCM that cannot meet them keeps its own.
            alsa().snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
            // The buffer time is set first, so the period is chosen from what that buffer still
            // allows. Results are ignored here, and the period actually granted is read back after
            // the parameters are installed.
            alsa().snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
            ok = alsa().snd_pcm_hw_params(pcm, hw) >= 0 &&
                 alsa().snd_pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0 &&
                 alsa().snd_pcm_hw_params_get_buffer_size(hw, &buffer) >= 0;
        }
        // Asked only after the parameters were installed, since the answer belongs to one chosen
        // configuration.
        const bool canPause = ok && alsa().snd_pcm_hw_params_can_pause(hw) == 1;
        if (ok) {
            // Start as soon as one period is there, not when the buffer is full.
            ok = alsa().snd_pcm_sw_params_current(pcm, sw) >= 0 &&
                 alsa().snd_pcm_sw_params_set_start_threshold(pcm, sw, period) >= 0 &&
                 alsa().snd_pcm_sw_params(pcm, sw) >= 0;
        }
        if (hw != nullptr) alsa().snd_pcm_hw_params_free(hw);
        if (sw != nullptr) alsa().snd_pcm_sw_params_free(sw);
        // A period of 0 must not reach the sink: widened_ would be empty and the loop in play()
        // would never advance.
        if (!ok || period == 0) {
            alsa().snd_pcm_close(pcm);
            noteDeviceFailure("the device does not accept the format or the rate");
            result = WAVERR_BADFORMAT;
            return nullptr;
        }
        noteDeviceFailure(nullptr);
        // Ownership of the PCM passes to the sink here; the failure path above closes it itself.
        // result is not written on success.
        return std::make_unique<AlsaSink>(pcm, format, period, canPause, container);
    }

private:
    std::string name_;
    bool present_ = false;
    // Guards the three cached capability fields below. name_ and present_ do not change after
    // construction.
    std::mutex mutex_;
    bool capsKnown_ = false;
    DWORD formats_ = 0;
    WORD channels_ = 2;
};

}  // namespace

namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAlsaMessages()
{
    // The handler applies to the whole process, so other users of the same ALSA library lose its
    // messages too.
    if (alsaLibrary() != nullptr) alsa().snd_lib_error_set_handler(ignoreAlsaMessage);
}

bool alsaPcmOpens(const std::string& pcmName)
{
    if (alsaLibrary() == nullptr) return false;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a PCM that is busy elsewhere counts as one that does not open.
    if (alsa().snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    alsa().snd_pcm_close(pcm);
    return true;
}

bool alsaDefaultPcmOpens()
{
    // Trying the default PCM is how the default backend is chosen; on a
    // machine without a sound card its failure is expected.
    silenceAlsaMessages();
    return alsaPcmOpens("default");
}

std::shared_ptr<OutputBackend> makeAlsaBackend(const std::string& pcmName)
{
    // The result is never null: if the PCM cannot be opened, the backend exists but reports zero
    // devices.
    return std::make_shared<AlsaBackend>(pcmName);
}

}  // namespace velophon::platform
