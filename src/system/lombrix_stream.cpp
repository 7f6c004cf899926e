// SPDX-License-Identifier: MIT
// The stream objects of lombrix_stream.h: each holds a system-layer stream of
// its own, opened on its file side.
#include "lombrix_stream.h"

#include <climits>
#include <exception>
#include <new>

#include "system/stream_probe.h"
#include "system/system_stream.h"

struct lombrix_stream {
    lombrix::SystemStream stream;
};

namespace {

lombrix_stream* refuse(int* error, int code)
{
    if (error) *error = code;
    return nullptr;
}

// The selector that opens what a probe found, or the error for what it refused.
int selectorFor(int32_t kind, uint32_t& selector)
{
    selector = kind == LOMBRIX_PROBE_SYSTEM_STREAM ? LOMBRIX_SELECT_SYSTEM_AUDIO : 0;
    if (kind == LOMBRIX_PROBE_AUDIO || kind == LOMBRIX_PROBE_SYSTEM_STREAM) return 0;
    return kind == LOMBRIX_PROBE_NOT_AUDIO ? LOMBRIX_STREAM_ERR_NOT_MPEG : LOMBRIX_STREAM_ERR_OPEN;
}

// A new stream opened by `open` (which answers 0 or an error), or NULL with
// the error. Running out of memory anywhere in the open (a tag or an index
// too large) is an error of its own, never an exception through C.
template <typename Open>
lombrix_stream* guardedOpen(int* error, Open open)
{
    lombrix_stream* opened = nullptr;
    int failure = 0;
    try {
        opened = new lombrix_stream;
        failure = open(*opened);
    } catch (const std::bad_alloc&) {
        failure = LOMBRIX_STREAM_ERR_NO_MEMORY;
    } catch (const std::exception&) {  // a thread for a path read as it comes could not start
        failure = LOMBRIX_STREAM_ERR_OPEN;
    }
    if (failure != 0) {
        delete opened;
        return refuse(error, failure);
    }
    if (error) *error = 0;
    return opened;
}

}  // namespace

extern "C" {

lombrix_stream* lombrix_stream_open_file(const char* path, int* error)
{
    if (!path) return refuse(error, LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    return guardedOpen(error, [path](lombrix_stream& opened) {
        uint32_t selector = 0;
        const int refused = selectorFor(opened.stream.probe(path), selector);
        if (refused != 0) return refused;
        return opened.stream.open(path, selector) < 0 ? LOMBRIX_STREAM_ERR_OPEN : 0;
    });
}

lombrix_stream* lombrix_stream_open_memory(const void* data, size_t size, int* error)
{
    // No bytes at all may come without an address: they hold no frames.
    if (!data && size != 0) return refuse(error, LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    return guardedOpen(error, [data, size](lombrix_stream& opened) {
        lombrix::InputFile bytes;
        bytes.openMemory(data, size);
        uint32_t selector = 0;
        const int refused = selectorFor(lombrix::probeStream(bytes).kind, selector);
        if (refused != 0) return refused;
        return opened.stream.openMemory(data, size, selector) < 0 ? LOMBRIX_STREAM_ERR_NOT_MPEG : 0;
    });
}

long lombrix_stream_read(lombrix_stream* stream, void* buffer, size_t bytes)
{
    if (!stream || (!buffer && bytes != 0)) return LOMBRIX_STREAM_ERR_BAD_ARGUMENT;
    if (bytes == 0) return 0;
    if (bytes > static_cast<size_t>(LONG_MAX)) bytes = static_cast<size_t>(LONG_MAX);
    return static_cast<long>(stream->stream.read(buffer, bytes));
}

int lombrix_stream_get_info(lombrix_stream* stream, lombrix_stream_info* info)
{
    if (!stream || !info) return LOMBRIX_STREAM_ERR_BAD_ARGUMENT;
    lombrix::SystemStream& s = stream->stream;
    info->duration_ms = s.request(LOMBRIX_REQUEST_DURATION_MS, 0);
    info->length = s.readingFileSide() ? s.fileSide().totalSamples() : -1;
    info->encoder_delay = static_cast<int32_t>(s.request(LOMBRIX_REQUEST_ENCODER_DELAY, 0));
    info->padding = static_cast<int32_t>(s.request(LOMBRIX_REQUEST_ENCODER_PADDING, 0));
    return 0;
}

int64_t lombrix_stream_seek(lombrix_stream* stream, int64_t sample)
{
    if (!stream || sample < 0) return LOMBRIX_STREAM_ERR_BAD_ARGUMENT;
    if (!stream->stream.readingFileSide()) return LOMBRIX_STREAM_ERR_CANNOT_SEEK;
    const int64_t reached = stream->stream.fileSide().seekSample(static_cast<uint64_t>(sample));
    return reached < 0 ? int64_t{LOMBRIX_STREAM_ERR_CANNOT_SEEK} : reached;
}

intptr_t lombrix_stream_request(lombrix_stream* stream, intptr_t request, intptr_t argument)
{
    return stream ? stream->stream.request(request, argument) : 0;
}

void lombrix_stream_close(lombrix_stream* stream)
{
    if (!stream) return;
    stream->stream.close();
    delete stream;
}

}  // extern "C"
