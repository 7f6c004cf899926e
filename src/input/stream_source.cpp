#include "input/stream_source.h"

#include <cstring>

#include "boundary/library_state.h"
#include "boundary/system_layer.h"
#include "platform/kernel.h"

namespace velophon {

int32_t readStreamWords(int32_t count)
{
    // Never more than the ring holds.
    if (count > ringWords) count = ringWords;
    if (count < 0) count = 0;
    StreamSource& source = state.input.source;
    const bool timing = source.benchmarkTiming != 0;
    const uint32_t start = timing ? platform::timeGetTime() : 0;
    const int32_t delivered = sysReadStream(state.input.ring.words, count * 4);
    if (timing) source.readTimeMs += platform::timeGetTime() - start;  // wraps as the clock does
    // Taken as an unsigned byte count, so an error value counts as delivered
    // data; capped at what was asked for, so no caller uses more words than
    // the ring holds.
    // A short read leaves the rest of the ring zero rather than holding the
    // previous chunk: stale words would be decoded again as stream data.
    const uint32_t bytes = static_cast<uint32_t>(delivered);
    if (bytes < static_cast<uint32_t>(count) * 4) {
        std::memset(reinterpret_cast<uint8_t*>(state.input.ring.words) + bytes, 0, ringBytes - bytes);
    }
    const uint32_t words = bytes / 4;
    return words > static_cast<uint32_t>(count) ? count : static_cast<int32_t>(words);
}

namespace {

void forgetAllocTable()
{
    FrameLayout& layout = state.decode.frame.layout;
    layout.allocTableId = -1;
    layout.allocTable = nullptr;
}

}  // namespace

int32_t openInputStream()
{
    forgetAllocTable();
    StreamSource& source = state.input.source;
    const uint32_t selector = source.systemStreamMode != 0 ? systemStreamSelector : 0;
    source.streamHandle = sysOpenStream(state.boundary.streamPath, selector);
    return source.streamHandle != -1 ? 1 : 0;
}

int32_t attachExternalStream()
{
    forgetAllocTable();
    state.input.source.systemStreamMode = 0;
    return 1;
}

void clearSystemStreamMode()
{
    state.input.source.systemStreamMode = 0;
}

void closeInputStream()
{
    sysCloseStream();
    state.input.source.streamHandle = -1;
}

intptr_t forwardStreamRequest(intptr_t request, intptr_t argument)
{
    return sysPassThrough(request, argument);
}

}  // namespace velophon
