// SPDX-License-Identifier: MIT
// Chooses the wave-output backend from a VELOPHON_OUTPUT value.
#include "platform/output_backend.h"

#include <atomic>
#include <cstring>

namespace velophon::platform {

namespace {

// Maps a name to a backend, testing whole names and then prefixes that carry an argument; a name
// that matches nothing gets a backend that refuses every open. Apart from that, one process-wide
// pointer keeps the latest device failure text for readers on other threads.
bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Answers every question with "no device".
class AbsentBackend final : public OutputBackend {
public:
    UINT deviceCount() override { return 0; }
    MMRESULT capabilities(UINT, WAVEOUTCAPSA&) override { return MMSYSERR_BADDEVICEID; }
    bool accepts(UINT, const WAVEFORMATEX&) override { return false; }
    std::unique_ptr<DeviceSink> openSink(UINT, const WAVEFORMATEX&, MMRESULT& result) override
    {
        result = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
};

}  // namespace

std::shared_ptr<OutputBackend> makeAbsentBackend()
{
    return std::make_shared<AbsentBackend>();
}

std::shared_ptr<OutputBackend> makeOutputBackend(const char* name)
{
    if (name == nullptr || *name == '\0') {
#ifdef VELOPHON_HAVE_ALSA
        // Probed first, so that a machine whose default PCM does not open gets the paced null
        // device instead.
        if (alsaDefaultPcmOpens()) return makeAlsaBackend("default");
#endif
        return makeNullBackend(true);
    }
    if (std::strcmp(name, "null") == 0) return makeNullBackend(true);
    if (std::strcmp(name, "null:fast") == 0) return makeNullBackend(false);
    // "wav:a.wav" gives the path "a.wav"; a bare "wav:" falls through to the absent backend.
    if (startsWith(name, "wav:") && name[4] != '\0') return makeWavFileBackend(name + 4);
#ifdef VELOPHON_HAVE_ALSA
    if (std::strcmp(name, "alsa") == 0) return makeAlsaBackend("default");
    if (startsWith(name, "alsa:") && name[5] != '\0') return makeAlsaBackend(name + 5);
#endif
    return makeAbsentBackend();
}

namespace {

// Only the pointer is kept, so a noted text must outlive its readers.
std::atomic<const char*> lastDeviceFailure{nullptr};

}  // namespace

const char* deviceFailure()
{
    return lastDeviceFailure.load(std::memory_order_acquire);
}

void noteDeviceFailure(const char* why)
{
    lastDeviceFailure.store(why, std::memory_order_release);
}

}  // namespace velophon::platform
