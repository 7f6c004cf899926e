/* SPDX-License-Identifier: MIT */
/* Lombrix streams: the system layer's file and memory input as objects, any
 * number at once. Each stream finds the audio elementary stream of what it
 * opens as the exported functions of lombrix.h do for a path (tags skipped,
 * a system stream demultiplexed, the frames indexed) and has state of its
 * own: streams share nothing that is written, so different streams may be
 * used from different threads at the same time; one stream is used from one
 * thread at a time. The exported functions of lombrix.h keep their own single
 * stream beside these. */
#ifndef LOMBRIX_STREAM_H
#define LOMBRIX_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include "lombrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Errors: the open functions store them in *error (when error is not NULL),
 * the others answer them. */
enum {
    LOMBRIX_STREAM_ERR_OPEN = -1,     /* the path cannot be opened or is no file */
    LOMBRIX_STREAM_ERR_NOT_MPEG = -2, /* no MPEG audio frames found */
    LOMBRIX_STREAM_ERR_NO_MEMORY = -3,
    LOMBRIX_STREAM_ERR_BAD_ARGUMENT = -4, /* a NULL stream, buffer or data, a negative position */
    LOMBRIX_STREAM_ERR_CANNOT_SEEK = -5   /* read as it comes (a FIFO), or its frames could not be indexed */
};

typedef struct lombrix_stream lombrix_stream;

typedef struct lombrix_stream_info {
    int64_t duration_ms;   /* -1 if unknown */
    int64_t length;        /* sample frames before any trimming, -1 if unknown */
    int32_t encoder_delay; /* from the LAME tag, -1 if none */
    int32_t padding;       /* from the LAME tag, -1 if none */
} lombrix_stream_info;

/* Tags skipped, system streams demultiplexed, as OpenStream does for a path.
 * A path that cannot seek (a FIFO, a device) is read as its bytes come: a
 * read then waits for them, and the stream cannot seek. */
LOMBRIX_API lombrix_stream* lombrix_stream_open_file(const char* path, int* error);
/* The same over bytes in memory (not copied: they outlive the stream). NULL
 * data with size 0 is an empty stream (LOMBRIX_STREAM_ERR_NOT_MPEG). */
LOMBRIX_API lombrix_stream* lombrix_stream_open_memory(const void* data, size_t size, int* error);
/* Up to `bytes` bytes of the audio elementary stream: the count, 0 at the end, negative on error. */
LOMBRIX_API long lombrix_stream_read(lombrix_stream* stream, void* buffer, size_t bytes);
/* Fills *info; 0, or a negative error. */
LOMBRIX_API int lombrix_stream_get_info(lombrix_stream* stream, lombrix_stream_info* info);
/* Repositions the elementary stream at the start of a frame at or before
 * sample frame `sample` of the untrimmed stream; returns the sample frame at
 * which that frame starts, negative on failure. A sample at or past the end
 * moves to the end (and answers the stream's length). */
LOMBRIX_API int64_t lombrix_stream_seek(lombrix_stream* stream, int64_t sample);
/* A LOMBRIX_REQUEST_* request of lombrix.h, answered for this stream as
 * sysPassThrough answers it for the exported stream (the tags, the audio
 * bytes, the byte position, whether it is a system stream; and right after
 * a seek, LOMBRIX_REQUEST_SEEK_PREROLL: the move back to where a decoder
 * must start for the frame reached to come out as in a continuous decode,
 * answering how many frames to decode and drop). 0 for a NULL stream or an
 * unknown request. */
LOMBRIX_API intptr_t lombrix_stream_request(lombrix_stream* stream, intptr_t request, intptr_t argument);
/* Closes the stream and frees it; NULL is ignored. */
LOMBRIX_API void lombrix_stream_close(lombrix_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* LOMBRIX_STREAM_H */
