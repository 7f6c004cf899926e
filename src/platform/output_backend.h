// SPDX-License-Identifier: MIT
// What a wave-output backend supplies to the wave-output service: its
// devices, the formats they accept, and a sink that plays one open device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wave_out.h"

namespace velophon::platform {

// Plays the bytes of one open device. Every call but close() and discard()
// comes from the device's service thread; those two come while that thread
// is held still, so a sink needs no lock of its own.
class DeviceSink {
public:
    virtual ~DeviceSink() = default;
    // Largest piece play() should get at once (paced sinks keep it short so
    // that pause and reset take effect quickly); 0: any size.
    virtual size_t chunkBytes() const = 0;
    // Plays the bytes, taking as long as the device needs to accept them.
    virtual void play(const uint8_t* data, size_t bytes) = 0;
    // Bytes accepted by play() that have not been heard yet.
    virtual size_t pendingBytes() { return 0; }
    virtual void pause() {}
    virtual void resume() {}
    // Drops what the device holds (waveOutReset).
    virtual void discard() {}
    // The device is being closed (waveOutClose).
    virtual void close() {}
};

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    virtual UINT deviceCount() = 0;
    virtual MMRESULT capabilities(UINT device, WAVEOUTCAPSA& caps) = 0;
    virtual bool accepts(UINT device, const WAVEFORMATEX& format) = 0;
    // nullptr with `result` set when the device cannot be opened.
    virtual std::unique_ptr<DeviceSink> openSink(UINT device, const WAVEFORMATEX& format,
                                                 MMRESULT& result) = 0;
    // A backend with its own clock gets no service thread for its devices:
    // it plays their queued buffers itself, on its own thread, through the
    // service's device records (platform/wave_out_device.h).
    virtual bool externalClock() const { return false; }
    // A failure planned by a test for this call, or MMSYSERR_NOERROR.
    enum class Call { query, open, prepare, write };
    virtual MMRESULT plannedFailure(Call) { return MMSYSERR_NOERROR; }
    // Told of every open (queries included) and accepted write.
    virtual void noteOpen(UINT /*deviceId*/, int /*deviceIndex*/, const WAVEFORMATEX& /*format*/,
                          DWORD /*flags*/, MMRESULT /*result*/)
    {
    }
    virtual void noteWrite(UINT /*device*/, const WAVEHDR& /*header*/) {}
};

// Why the output device last failed, in words (a refused open, or a device
// that stopped while it played); nullptr while nothing failed. The texts
// are static. An open that succeeds clears it.
const char* deviceFailure();
void noteDeviceFailure(const char* why);

// The backend named by a VELOPHON_OUTPUT value (nullptr or empty: the default).
std::shared_ptr<OutputBackend> makeOutputBackend(const char* name);
std::shared_ptr<OutputBackend> makeNullBackend(bool paced);
std::shared_ptr<OutputBackend> makeWavFileBackend(const std::string& path);
std::shared_ptr<OutputBackend> makeAbsentBackend();
#ifdef VELOPHON_HAVE_ALSA
std::shared_ptr<OutputBackend> makeAlsaBackend(const std::string& pcmName);
bool alsaPcmOpens(const std::string& pcmName);
bool alsaDefaultPcmOpens();
// ALSA's own diagnostics are dropped instead of printed on standard error.
void silenceAlsaMessages();
#endif

// Makes `backend` serve the next calls of the wave-output service (nullptr:
// choose again from VELOPHON_OUTPUT at the next call).
void setOutputBackend(std::shared_ptr<OutputBackend> backend);

}  // namespace velophon::platform
