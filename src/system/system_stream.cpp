// SPDX-License-Identifier: MIT
#include "system/system_stream.h"

#include "system/stream_probe.h"

namespace lombrix {

// Numbers run from 1 to 0x7FFF and then start again at 1, so after 32767 comes 1, and 0 or a
// negative number is never handed out. Both callers hold openLock, which guards lastHandle.
int32_t SystemStream::nextHandle()
{
    lastHandle = lastHandle >= 0x7FFF ? 1 : lastHandle + 1;
    return lastHandle;
}

int32_t SystemStream::probe(const char* path)
{
    // What cannot seek is read once, by the fed side: the probe takes none
    // of its bytes and leaves it to the decoder to find the frames. The open
    // that follows takes the stream the probe started.
    if (descriptorFeed.start(path, fed)) {
        readingFile.store(false);
        // Clears the value an earlier probe may have left, since no frame header has been looked
        // at here.
        pattern.store(0);
        return LOMBRIX_PROBE_AUDIO;
    }
    readingFile.store(true);
    const ProbeResult result = probeStream(path);
    pattern.store(result.pattern);
    return result.kind;
}

int32_t SystemStream::open(const char* path, uint32_t selector)
{
    std::lock_guard<std::mutex> guard(openLock);
    // A feed started by the probe is kept only when the same path is opened: its bytes cannot be
    // read a second time, so stopping it here would lose the start of the stream. The selector
    // plays no part in this case. The null test comes before the comparison.
    if (descriptorFeed.active() && path && descriptorFeed.path() == path) return nextHandle();
    descriptorFeed.stop();
    readingFile.store(true);
    if (!file.open(path, selector == LOMBRIX_SELECT_SYSTEM_AUDIO)) return -1;
    return nextHandle();
}

int32_t SystemStream::openMemory(const void* data, size_t bytes, uint32_t selector)
{
    std::lock_guard<std::mutex> guard(openLock);
    // Bytes in memory have no path to match, so a running descriptor feed is always ended.
    descriptorFeed.stop();
    readingFile.store(true);
    if (!file.openMemory(data, bytes, selector == LOMBRIX_SELECT_SYSTEM_AUDIO)) return -1;
    return nextHandle();
}

size_t SystemStream::read(void* buffer, size_t bytes)
{
    // The side is chosen anew on each call and openLock is not taken, so a read waiting for fed
    // bytes does not hold up close().
    return readingFile.load() ? file.read(buffer, bytes) : fed.read(buffer, bytes);
}

void SystemStream::close()
{
    std::lock_guard<std::mutex> guard(openLock);
    descriptorFeed.stop();
    file.close();
    readingFile.store(false);
}

void SystemStream::feedReset()
{
    // The feed stops before the reset; otherwise its thread could still add bytes of the old
    // stream after the queue was emptied.
    descriptorFeed.stop();
    fed.reset();
    readingFile.store(false);
}

void SystemStream::shutdown()
{
    // End the feed first: a read waiting for fed bytes then returns, and the
    // descriptor thread can be joined.
    descriptorFeed.stop();
    fed.end();
}

intptr_t SystemStream::request(intptr_t request, intptr_t argument)
{
    // Loaded once, so that one request is answered by one side throughout, even if the side
    // changes meanwhile.
    const bool onFile = readingFile.load();
    switch (request) {
        case LOMBRIX_REQUEST_DURATION_MS:
            return static_cast<intptr_t>(onFile ? file.durationMs() : fed.durationMs());
        case LOMBRIX_REQUEST_SEEK_MS:
            return onFile ? static_cast<intptr_t>(file.seekMs(argument)) : -1;
        case LOMBRIX_REQUEST_BYTE_POSITION:
            return onFile ? static_cast<intptr_t>(file.position()) : static_cast<intptr_t>(fed.bytesRead());
        case LOMBRIX_REQUEST_AUDIO_BYTES:
            return onFile ? static_cast<intptr_t>(file.size()) : -1;
        case LOMBRIX_REQUEST_ENCODER_DELAY:
            return onFile ? static_cast<intptr_t>(file.encoderDelay()) : -1;
        case LOMBRIX_REQUEST_ENCODER_PADDING:
            return onFile ? static_cast<intptr_t>(file.encoderPadding()) : -1;
        case LOMBRIX_REQUEST_LENGTH_SAMPLES:
            return onFile ? static_cast<intptr_t>(file.lengthSamples()) : -1;
        case LOMBRIX_REQUEST_SEEK_PREROLL:
            return onFile ? static_cast<intptr_t>(file.rewindForPreroll()) : 0;
        case LOMBRIX_REQUEST_TAGS:
            // The answer is the address of the file side's own tags, not a copy; 0 stands for
            // none.
            return onFile ? reinterpret_cast<intptr_t>(&file.tags()) : 0;
        case LOMBRIX_REQUEST_SAMPLES_BEFORE:
            return onFile ? static_cast<intptr_t>(file.samplesBeforePosition()) : -1;
        case LOMBRIX_REQUEST_SYSTEM_STREAM:
            return (onFile ? file.isSystemStream() : fed.isSystemStream()) ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace lombrix
