// SPDX-License-Identifier: MIT
// The wav:PATH device: every played buffer, after volume, goes to a RIFF
// WAVE file with a 44-byte header, as fast as it is written. The header's
// sizes are patched at every close, so the file is complete after each
// waveOutClose. A later open with the same format continues the same file
// (a paused and resumed playback stays one recording); a different format,
// or the backend chosen anew, starts the file again.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/os_services.h"
#include "platform/output_backend.h"
#include "platform/wave_formats.h"
#include "playback/wave_format_header.h"

namespace velophon::platform {

namespace {

constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - plainSizeFields.riffOverhead;

// Every byte, or false (errno says why).
bool writeAll(int fd, const uint8_t* data, size_t bytes)
{
    return _lwrite(fd, data, static_cast<UINT>(bytes)) == bytes;
}

bool writeHeader(int fd, const WAVEFORMATEX& format, uint32_t dataBytes)
{
    // PCM, or IEEE float, as the format's tag says.
    const auto header = plainWaveHeader(format.wFormatTag, format.nChannels, format.nSamplesPerSec,
                                        format.wBitsPerSample, dataBytes);
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, header.data(), header.size());
}

bool sameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.wBitsPerSample == b.wBitsPerSample && a.wFormatTag == b.wFormatTag;
}

// What the opens of one backend share: the file and how much it holds.
struct WavRecording {
    std::mutex mutex;
    std::string path;
    bool started = false;
    bool deviceOpen = false;
    WAVEFORMATEX format{};
    uint64_t dataBytes = 0;
};

class WavFileSink final : public DeviceSink {
public:
    WavFileSink(std::shared_ptr<WavRecording> recording, int fd) : recording_(std::move(recording)), fd_(fd)
    {
    }
    ~WavFileSink() override { close(); }

    size_t chunkBytes() const override { return 0; }

    void play(const uint8_t* data, size_t bytes) override
    {
        std::lock_guard lock(recording_->mutex);
        bytes = static_cast<size_t>(std::min<uint64_t>(bytes, maxDataBytes - recording_->dataBytes));
        if (fd_ < 0 || failed_) return;
        if (writeAll(fd_, data, bytes)) {
            recording_->dataBytes += bytes;
            return;
        }
        // A file that cannot grow (a full disk, a size limit) or a failing
        // disk: the recording would miss sound from here on, so the device
        // has failed. The file keeps the whole buffers written before, which
        // its header counts: a piece of this one is cut off again.
        const bool full = errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
        if (::ftruncate(fd_, static_cast<off_t>(plainHeaderSize + recording_->dataBytes)) == 0)
            ::lseek(fd_, 0, SEEK_END);
        noteDeviceFailure(full ? "no room is left for its file" : "its file cannot be written");
        failed_ = true;
    }

    void close() override
    {
        std::lock_guard lock(recording_->mutex);
        if (fd_ < 0) return;
        writeHeader(fd_, recording_->format, static_cast<uint32_t>(recording_->dataBytes));
        ::close(fd_);
        fd_ = -1;
        recording_->deviceOpen = false;
    }

private:
    std::shared_ptr<WavRecording> recording_;
    int fd_;
    bool failed_ = false;
};

class WavFileBackend final : public OutputBackend {
public:
    explicit WavFileBackend(const std::string& path) : recording_(std::make_shared<WavRecording>())
    {
        recording_->path = path;
    }

    UINT deviceCount() override { return 1; }
    MMRESULT capabilities(UINT, WAVEOUTCAPSA& caps) override
    {
        copyDeviceName(caps, "wav:" + recording_->path);
        caps.dwFormats = 0xFFF;
        caps.wChannels = 2;
        caps.vDriverVersion = 0x0100;
        return MMSYSERR_NOERROR;
    }
    bool accepts(UINT, const WAVEFORMATEX& format) override { return isPlainPcm(format); }

    std::unique_ptr<DeviceSink> openSink(UINT, const WAVEFORMATEX& format, MMRESULT& result) override
    {
        std::lock_guard lock(recording_->mutex);
        // One file takes one stream of sound at a time.
        if (recording_->deviceOpen) {
            result = MMSYSERR_ALLOCATED;
            return nullptr;
        }
        const bool resume = recording_->started && sameFormat(recording_->format, format);
        int fd = resume ? ::open(recording_->path.c_str(), O_WRONLY) : -1;
        if (fd < 0) {
            fd = ::open(recording_->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) noteDeviceFailure("its file cannot be created");
            recording_->dataBytes = 0;
        }
        if (fd < 0) {
            result = MMSYSERR_ERROR;
            return nullptr;
        }
        recording_->format = format;
        if (!writeHeader(fd, format, static_cast<uint32_t>(recording_->dataBytes)) ||
            ::lseek(fd, static_cast<off_t>(plainHeaderSize + recording_->dataBytes), SEEK_SET) < 0) {
            ::close(fd);
            result = MMSYSERR_ERROR;
            return nullptr;
        }
        recording_->started = true;
        recording_->deviceOpen = true;
        noteDeviceFailure(nullptr);
        return std::make_unique<WavFileSink>(recording_, fd);
    }

private:
    std::shared_ptr<WavRecording> recording_;
};

}  // namespace

std::shared_ptr<OutputBackend> makeWavFileBackend(const std::string& path)
{
    return std::make_shared<WavFileBackend>(path);
}

}  // namespace velophon::platform
