// SPDX-License-Identifier: MIT
#include "system/file_stream.h"

#include "system/audio_tags.h"
#include "system/frame_index.h"
#include "system/frame_scan.h"
#include "system/stream_tags.h"
#include "system/system_stream_demux.h"

namespace lombrix {

namespace {

// How far past a position the first frame or a seek's frame is looked for.
constexpr uint64_t frameSearchBytes = 256 * 1024;

}  // namespace

bool FileStream::open(const char* path, bool systemStream)
{
    std::lock_guard<std::mutex> guard(lock);
    file.open(path);  // closed when it fails: openOpened then answers false
    return openOpened(systemStream);
}

bool FileStream::openMemory(const void* data, size_t bytes, bool systemStream)
{
    std::lock_guard<std::mutex> guard(lock);
    file.openMemory(data, bytes);
    return openOpened(systemStream);
}

// Runs with the lock held by open or openMemory, as the mutex cannot be taken twice by one thread.
// State is cleared before the file is checked, so after a failed open the stream counts as closed.
bool FileStream::openOpened(bool systemStream)
{
    opened = false;
    stream.clear();
    timing = StreamTiming{};
    index.clear();
    readPosition = 0;
    // No real read position equals this value, so rewindForPreroll does nothing until an indexed
    // seek sets seekLanded.
    seekLanded = UINT64_MAX;
    samplesBefore = 0;
    demultiplexed = false;
    textTags = LombrixTags{};
    if (!file.isOpen()) return false;

    if (systemStream) {
        const DemuxResult demux = demuxSystemStream(file, stream, 0);
        if (demux.audioStreamId == 0) {
            file.close();
            return false;
        }
        timing.proportional = true;
        demultiplexed = true;
    } else {
        const AudioRange range = findAudioRange(file);
        stream.append(range.begin, range.end - range.begin);
    }
    timing.streamBytes = stream.size();
    // Finding no frame is not a failure: the stream still opens and can be read, but no index is
    // built and sampleRate answers 0.
    timing.hasFirst = findFrameChain(file, stream, 0, frameSearchBytes, true, timing.first);
    if (timing.hasFirst) {
        timing.vbr = readVbrHeader(file, stream, timing.first);
        index.build(file, stream, timing.first);
    }
    textTags = readStreamTags(file);
    addEncoderGains(textTags, timing.vbr);
    opened = true;
    return true;
}

void FileStream::close()
{
    std::lock_guard<std::mutex> guard(lock);
    opened = false;
    file.close();
    stream.clear();
    timing = StreamTiming{};
    index.clear();
    readPosition = 0;
    textTags = LombrixTags{};
}

bool FileStream::isOpen() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened;
}

size_t FileStream::read(void* buffer, size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened) return 0;
    const size_t got = stream.readAt(file, readPosition, buffer, bytes);
    readPosition += got;
    // After a read the position need not be a frame start, so the count is given up; a read that
    // returns nothing moves nothing and keeps it.
    if (got != 0) samplesBefore = -1;
    return got;
}

int64_t FileStream::samplesBeforePosition() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened ? samplesBefore : -1;
}

int64_t FileStream::encoderDelay() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened && timing.vbr.encoderTag ? timing.vbr.encoderDelay : -1;
}

int64_t FileStream::encoderPadding() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened && timing.vbr.encoderTag ? timing.vbr.encoderPadding : -1;
}

int64_t FileStream::lengthSamples() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened || !timing.vbr.encoderTag || timing.vbr.frames == 0) return -1;
    // 100 frames of 1152 samples with a delay of 576 and a padding of 1000 give 115200 - 1576 =
    // 113624. The product is taken in 64 bits, and a tag that claims more than the frames hold
    // gives 0.
    const int64_t samples = int64_t{timing.vbr.frames} * timing.first.header.samplesPerFrame -
                            timing.vbr.encoderDelay - timing.vbr.encoderPadding;
    return samples < 0 ? 0 : samples;
}

int64_t FileStream::durationMs() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened) return -1;
    if (index.ready())
        return static_cast<int64_t>(index.totalSamples() * 1000 / static_cast<uint64_t>(index.rate()));
    // The namespace is spelled out because the member of the same name hides the free function.
    return lombrix::durationMs(timing);
}

int64_t FileStream::seekMs(int64_t ms)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened) return -1;
    if (index.ready()) {
        const uint64_t rate = static_cast<uint64_t>(index.rate());
        // At 44100 Hz, 1000 ms is sample 44100; with 1152 samples a frame it lies in the frame
        // that starts at 43776, and 992 ms is returned. Negative times become 0 before the cast,
        // which would turn them into huge values.
        const int64_t reached = seekIndexed(ms <= 0 ? 0 : static_cast<uint64_t>(ms) * rate / 1000);
        return static_cast<int64_t>(static_cast<uint64_t>(reached) * 1000 / rate);
    }
    if (lombrix::durationMs(timing) < 0) return -1;
    samplesBefore = -1;  // an estimate: which frame it lands on is not known
    const uint64_t estimate = estimatedPosition(timing, ms);
    if (estimate == 0) {
        readPosition = 0;  // the start, as after the open
        samplesBefore = 0;
        return 0;
    }
    FrameAt frame;
    // The estimate may fall inside a frame, so the next chain from there on is taken. With none in
    // reach, or an estimate past the end, the position goes to the end of the stream.
    if (estimate < stream.size() && findFrameChain(file, stream, estimate, frameSearchBytes, true, frame)) {
        readPosition = frame.position;
    } else {
        readPosition = stream.size();
    }
    return timeAtPosition(timing, readPosition);
}

int64_t FileStream::seekSample(uint64_t sample)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened || !index.ready()) return -1;
    return seekIndexed(sample);
}

// Called with the lock held and the index ready. Sample 0 goes to byte 0 rather than to a located
// frame and leaves seekLanded unset, so no preroll follows.
int64_t FileStream::seekIndexed(uint64_t sample)
{
    seekLanded = UINT64_MAX;
    if (sample == 0) {
        readPosition = 0;  // the start, as after the open
        samplesBefore = 0;
        return 0;
    }
    const FrameIndex::Located at = index.locate(file, stream, sample);
    readPosition = at.frame.position;
    seekLanded = at.frame.position;
    seekReadFrom = at.readFrom;
    seekPreroll = at.prerollFrames;
    samplesBefore = static_cast<int64_t>(at.frame.samples);
    return samplesBefore;
}

int64_t FileStream::totalSamples() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened && index.ready() ? static_cast<int64_t>(index.totalSamples()) : -1;
}

int32_t FileStream::sampleRate() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened && timing.hasFirst ? timing.first.header.sampleRateHz : 0;
}

// Acts once per seek: a read that moved the position, or an earlier call, makes it return 0.
// Estimated seeks do not set seekLanded, so it does nothing after them.
int64_t FileStream::rewindForPreroll()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!opened || readPosition != seekLanded || seekPreroll == 0) return 0;
    readPosition = seekReadFrom;
    seekLanded = UINT64_MAX;
    return seekPreroll;
}

// Counts within the stream without its tags or packets, not within the file.
int64_t FileStream::position() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened ? static_cast<int64_t>(readPosition) : -1;
}

bool FileStream::isSystemStream() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened && demultiplexed;
}

VbrHeader FileStream::firstFrameHeader() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened ? timing.vbr : VbrHeader{};
}

int64_t FileStream::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return opened ? static_cast<int64_t>(stream.size()) : -1;
}

}  // namespace lombrix
