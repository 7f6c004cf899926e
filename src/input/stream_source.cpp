// SPDX-License-Identifier: MIT
#include "input/stream_source.h"

#include <cstring>

#include "decode/decoder_instance.h"
#include "input/system_layer.h"
#include "platform/os_services.h"

namespace velophon {

int32_t readThroughSystemLayer(void* context, void* buffer, int32_t bytes)
{
    StreamSource& source = *static_cast<StreamSource*>(context);
    const bool timing = source.benchmarkTiming != 0;
    const uint32_t start = timing ? platform::timeGetTime() : 0;
    int32_t delivered = sysReadStream(buffer, bytes);
    // A short read is the end of the file: a queued file follows in the
    // same input, its bytes right behind the last ones of this one. Once an
    // end has been delivered without one (the rest of that chunk reads as
    // zeros), a file queued later would follow a gap: it is not taken.
    if (delivered == bytes) source.endDelivered = false;
    while (!source.endDelivered && delivered >= 0 && delivered < bytes &&
           source.nextQueued.load(std::memory_order_acquire) == nextWaiting) {
        sysCloseStream();
        source.streamHandle = sysOpenStream(source.nextPath, 0);
        const bool opened = source.streamHandle != -1;
        source.nextQueued.store(opened ? nextBegun : nextFailed, std::memory_order_release);
        if (!opened) break;
        const int32_t more = sysReadStream(static_cast<uint8_t*>(buffer) + delivered, bytes - delivered);
        if (more <= 0) break;
        delivered += more;
    }
    if (delivered < bytes) source.endDelivered = true;
    if (timing) source.readTimeMs += platform::timeGetTime() - start;  // wraps as the clock does
    return delivered;
}

namespace {

// Reads count words from the byte source into `words` (a ring-sized store)
// and returns the bytes delivered, at most count x 4.
int32_t readFromByteSource(const ByteSource& source, uint32_t* words, int32_t count)
{
    // Never more than the ring holds.
    if (count > ringWords) count = ringWords;
    if (count < 0) count = 0;
    // An instance with no source bound reads an empty stream.
    const int32_t delivered = source.read != nullptr ? source.read(source.context, words, count * 4) : 0;
    // Taken as an unsigned byte count, so an error value counts as delivered
    // data; capped at what was asked for, so no caller uses more words than
    // the ring holds.
    // A short read leaves the rest of the ring zero rather than holding the
    // previous chunk: stale words would be decoded again as stream data.
    const uint32_t bytes = static_cast<uint32_t>(delivered);
    const uint32_t asked = static_cast<uint32_t>(count) * 4;
    if (bytes < asked) std::memset(reinterpret_cast<uint8_t*>(words) + bytes, 0, ringBytes - bytes);
    return bytes > asked ? static_cast<int32_t>(asked) : static_cast<int32_t>(bytes);
}

}  // namespace

int32_t readStreamBytes(InputState& input, int32_t count)
{
    InputRing& ring = input.ring;
    if (ring.aheadBytes < 0) return readFromByteSource(input.source.bytes, ring.words, count);
    // The chunk read ahead comes first. Every reader asks for whole chunks,
    // so it is handed over whole; a smaller request keeps the rest for later.
    const int32_t asked = count < 0 ? 0 : (count > ringWords ? ringWords : count) * 4;
    const int32_t given = ring.aheadBytes < asked ? ring.aheadBytes : asked;
    auto* ringBytesOut = reinterpret_cast<uint8_t*>(ring.words);
    auto* ahead = reinterpret_cast<uint8_t*>(ring.aheadWords);
    std::memcpy(ringBytesOut, ahead, static_cast<size_t>(given));
    std::memset(ringBytesOut + given, 0, static_cast<size_t>(ringBytes - given));
    if (given == ring.aheadBytes) {
        ring.aheadBytes = -1;
    } else {
        std::memmove(ahead, ahead + given, static_cast<size_t>(ring.aheadBytes - given));
        ring.aheadBytes -= given;
    }
    return given;
}

int32_t readStreamWords(InputState& input, int32_t count)
{
    return readStreamBytes(input, count) / 4;
}

int32_t readAheadUntil(InputState& input, int32_t bytes)
{
    InputRing& ring = input.ring;
    if (ring.aheadBytes < 0)
        ring.aheadBytes = readFromByteSource(input.source.bytes, ring.aheadWords, ringWords);
    // A short chunk is the stream's last: nothing is read behind it.
    while (ring.aheadBytes < bytes && ring.aheadBytes % ringBytes == 0 &&
           ring.aheadBytes + ringBytes <= static_cast<int32_t>(sizeof ring.aheadWords)) {
        const int32_t got =
            readFromByteSource(input.source.bytes, ring.aheadWords + ring.aheadBytes / 4, ringWords);
        ring.aheadBytes += got;
        if (got < ringBytes) break;
    }
    return ring.aheadBytes;
}

namespace {

void forgetAllocTable(FrameLayout& layout)
{
    layout.allocTableId = -1;
    layout.allocTable = nullptr;
}

}  // namespace

int32_t openInputStream(DecoderInstance& instance, const char* path)
{
    forgetAllocTable(instance.decode.frame.layout);
    StreamSource& source = instance.input.source;
    const uint32_t selector = source.systemStreamMode != 0 ? LOMBRIX_SELECT_SYSTEM_AUDIO : 0;
    source.streamHandle = sysOpenStream(path, selector);
    source.endDelivered = false;
    return source.streamHandle != -1 ? 1 : 0;
}

int32_t attachExternalStream(DecoderInstance& instance)
{
    forgetAllocTable(instance.decode.frame.layout);
    instance.input.source.systemStreamMode = 0;
    return 1;
}

void clearSystemStreamMode(StreamSource& source)
{
    source.systemStreamMode = 0;
}

void closeInputStream(StreamSource& source)
{
    sysCloseStream();
    source.streamHandle = -1;
}

intptr_t forwardStreamRequest(intptr_t request, intptr_t argument)
{
    return sysPassThrough(request, argument);
}

}  // namespace velophon
