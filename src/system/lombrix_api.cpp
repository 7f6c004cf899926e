// SPDX-License-Identifier: MIT
// The exported functions of the system layer: they dispatch to the stream
// opened by path, the fed stream and the fill worker.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "lombrix.h"
#include "system/descriptor_feed.h"
#include "system/fed_stream.h"
#include "system/file_stream.h"
#include "system/fill_worker.h"
#include "system/stream_probe.h"
#include "system/stream_tags.h"

namespace lombrix {
namespace {

// Never destroyed: the unload handler below ends the worker, and C++ static
// destructors may already have run by then.
FileStream& fileStream()
{
    static FileStream* stream = new FileStream;
    return *stream;
}
FedStream& fedStream()
{
    static FedStream* stream = new FedStream;
    return *stream;
}
// A path that cannot seek, opened by a probe and fed to the fed stream.
DescriptorFeed& descriptorFeed()
{
    static DescriptorFeed* feed = new DescriptorFeed;
    return *feed;
}
FillWorker& fillWorker()
{
    static FillWorker* worker = new FillWorker;
    return *worker;
}

std::atomic<uint32_t> probedPattern{0};
std::atomic<int32_t> lastNotification{-1};
std::atomic<int32_t> deferFills{0};
// Reads go to the file side from a probe or an open by path until
// sysCloseStream or lombrixFeedReset, and to the fed stream otherwise. A
// probe that refuses a path thus leaves reads answering 0 (no file is open)
// rather than waiting for bytes that no host is going to feed. A path that
// cannot seek is read from the fed stream, which the descriptor feed fills.
std::atomic<bool> readingFile{false};
// The tags of the file opened last, read when it was opened (guarded by openLock for writes).
LombrixTags openedTags{};
std::mutex openLock;
int32_t lastHandle = 0;

int32_t nextHandle()
{
    lastHandle = lastHandle >= 0x7FFF ? 1 : lastHandle + 1;
    return lastHandle;
}

__attribute__((destructor)) void unloadSystemLayer()
{
    // End the feed first: a fill waiting in a read for fed bytes then returns,
    // and the worker can be joined.
    descriptorFeed().stop();
    fedStream().end();
    fillWorker().stop();
}

}  // namespace
}  // namespace lombrix

using namespace lombrix;

extern "C" {

int32_t sysProbeStream(const char* path, int32_t)
{
    // What cannot seek is read once, by the fed stream: the probe takes none
    // of its bytes and leaves it to the decoder to find the frames. The open
    // that follows takes the stream the probe started.
    if (descriptorFeed().start(path, fedStream())) {
        readingFile.store(false);
        probedPattern.store(0);
        return LOMBRIX_PROBE_AUDIO;
    }
    readingFile.store(true);
    const ProbeResult result = probeStream(path);
    probedPattern.store(result.pattern);
    return result.kind;
}

int32_t sysQueryStream(int32_t what, int32_t)
{
    return what == LOMBRIX_QUERY_SYNC_PATTERN ? static_cast<int32_t>(probedPattern.load()) : 0;
}

int32_t sysOpenStream(const char* path, uint32_t selector)
{
    std::lock_guard<std::mutex> guard(openLock);
    if (descriptorFeed().active() && path && descriptorFeed().path() == path) {
        openedTags = LombrixTags{};
        return nextHandle();
    }
    descriptorFeed().stop();
    readingFile.store(true);
    if (!fileStream().open(path, selector == LOMBRIX_SELECT_SYSTEM_AUDIO)) return -1;
    openedTags = readStreamTags(path);
    addEncoderGains(openedTags, fileStream().firstFrameHeader());
    return nextHandle();
}

int32_t sysReadStream(void* buffer, int32_t bytes)
{
    if (!buffer || bytes <= 0) return 0;
    const size_t wanted = static_cast<size_t>(bytes);
    const size_t got =
        readingFile.load() ? fileStream().read(buffer, wanted) : fedStream().read(buffer, wanted);
    return static_cast<int32_t>(got);
}

void sysCloseStream(void)
{
    std::lock_guard<std::mutex> guard(openLock);
    descriptorFeed().stop();
    fileStream().close();
    openedTags = LombrixTags{};
    readingFile.store(false);
}

intptr_t sysPassThrough(intptr_t request, intptr_t argument)
{
    const bool file = readingFile.load();
    switch (request) {
        case LOMBRIX_REQUEST_DURATION_MS:
            return static_cast<intptr_t>(file ? fileStream().durationMs() : fedStream().durationMs());
        case LOMBRIX_REQUEST_SEEK_MS:
            return file ? static_cast<intptr_t>(fileStream().seekMs(argument)) : -1;
        case LOMBRIX_REQUEST_BYTE_POSITION:
            return file ? static_cast<intptr_t>(fileStream().position())
                        : static_cast<intptr_t>(fedStream().bytesRead());
        case LOMBRIX_REQUEST_AUDIO_BYTES:
            return file ? static_cast<intptr_t>(fileStream().size()) : -1;
        case LOMBRIX_REQUEST_ENCODER_DELAY:
            return file ? static_cast<intptr_t>(fileStream().encoderDelay()) : -1;
        case LOMBRIX_REQUEST_ENCODER_PADDING:
            return file ? static_cast<intptr_t>(fileStream().encoderPadding()) : -1;
        case LOMBRIX_REQUEST_LENGTH_SAMPLES:
            return file ? static_cast<intptr_t>(fileStream().lengthSamples()) : -1;
        case LOMBRIX_REQUEST_SEEK_PREROLL:
            return file ? static_cast<intptr_t>(fileStream().rewindForPreroll()) : 0;
        case LOMBRIX_REQUEST_TAGS:
            return file ? reinterpret_cast<intptr_t>(&openedTags) : 0;
        case LOMBRIX_REQUEST_SAMPLES_BEFORE:
            return file ? static_cast<intptr_t>(fileStream().samplesBeforePosition()) : -1;
        case LOMBRIX_REQUEST_SYSTEM_STREAM:
            return (file ? fileStream().isSystemStream() : fedStream().isSystemStream()) ? 1 : 0;
        default:
            return 0;
    }
}

void sysNotify(int32_t code)
{
    lastNotification.store(code);
}

uint32_t sysQueuedAmount(void)
{
    return static_cast<uint32_t>(std::min<size_t>(fedStream().queued(), UINT32_MAX));
}

int32_t sysShouldDefer(void)
{
    return deferFills.load();
}

int32_t sysScheduleFill(LombrixFillCallback callback, void* header)
{
    return fillWorker().schedule(callback, header) ? 1 : 0;
}

int32_t lombrixFeed(const void* data, size_t bytes)
{
    return fedStream().feed(data, bytes) ? 1 : 0;
}

void lombrixFeedEnd(void)
{
    fedStream().end();
}

void lombrixFeedReset(void)
{
    descriptorFeed().stop();
    fedStream().reset();
    readingFile.store(false);
}

void lombrixSetDefer(int32_t defer)
{
    deferFills.store(defer);
}

int32_t lombrixLastNotification(void)
{
    return lastNotification.load();
}

void lombrixWaitScheduledFills(void)
{
    fillWorker().waitIdle();
}

}  // extern "C"
