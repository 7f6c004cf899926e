// SPDX-License-Identifier: MIT
/* Lombrix: the system layer beside Velophon. It opens files and MPEG-1
 * system streams, finds the audio elementary stream and delivers its bytes in
 * chunks; it also carries streams that a host feeds itself and runs scheduled
 * buffer fills on a worker thread of its own. */
#ifndef LOMBRIX_H
#define LOMBRIX_H

#include <stddef.h>
#include <stdint.h>

#include "lombrix_codes.h"

#if defined(__GNUC__)
#define LOMBRIX_API __attribute__((visibility("default")))
#else
#define LOMBRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Which kinds of tag the file holds (LombrixTags.sources). */
enum { LOMBRIX_TAGS_ID3V2 = 1, LOMBRIX_TAGS_APE = 2, LOMBRIX_TAGS_ID3V1 = 4 };

/* What LOMBRIX_REQUEST_TAGS answers: each text in UTF-8, empty when no tag
 * gives it (the first of ID3v2, APE and ID3v1 that does). Read-only. */
typedef struct LombrixTags {
    char title[256];
    char artist[256];
    char album[256];
    char comment[256];
    char track[16];
    char year[16];
    /* The ReplayGain of the track and of its album as the tags write it
     * ("-6.50 dB"), else empty. */
    char trackGain[16];
    char albumGain[16];
    int32_t picture; /* 1 when a picture is attached (ID3v2 APIC/PIC, APE cover art) */
    int32_t sources; /* LOMBRIX_TAGS_* bits */
} LombrixTags;

/* A scheduled fill: called once with the header it was scheduled for. */
typedef int32_t (*LombrixFillCallback)(void* header);

/* The ten functions the library calls. sysReadStream delivers up to `bytes`
 * bytes and 0 at the end. From sysOpenStream until sysCloseStream it reads the
 * opened file (nothing if the open failed) and never blocks; otherwise it
 * reads the fed stream. sysQueuedAmount counts fed bytes not yet read.
 * sysScheduleFill answers 1 when the request was queued, 0 when it was refused
 * (the header is still waiting for its fill, or the queue is full). */
LOMBRIX_API int32_t sysProbeStream(const char* path, int32_t reserved);
LOMBRIX_API int32_t sysQueryStream(int32_t what, int32_t reserved);
LOMBRIX_API int32_t sysOpenStream(const char* path, uint32_t selector);
LOMBRIX_API int32_t sysReadStream(void* buffer, int32_t bytes);
LOMBRIX_API void sysCloseStream(void);
LOMBRIX_API intptr_t sysPassThrough(intptr_t request, intptr_t argument);
LOMBRIX_API void sysNotify(int32_t code);
LOMBRIX_API uint32_t sysQueuedAmount(void);
LOMBRIX_API int32_t sysShouldDefer(void);
LOMBRIX_API int32_t sysScheduleFill(LombrixFillCallback callback, void* header);

/* Feeding an attached stream, from any thread. Bytes are delivered by
 * sysReadStream in the order fed; a read waits until the bytes it asks for are
 * queued or the feed has ended (the library takes a short chunk for the
 * stream's last one, so none is delivered before the end). After
 * lombrixFeedEnd the stream ends once the bytes are read, and lombrixFeed
 * refuses more (answers 0) until lombrixFeedReset, which drops what is queued
 * and begins a new feed. Call lombrixFeedEnd before stopping the stream, so
 * that no read is left waiting. lombrixFeed answers 1 when the bytes were
 * queued. Reads go to the fed stream at load, after sysCloseStream and after
 * lombrixFeedReset; a probe or open by path turns them to the file side (a
 * refused path then reads as an empty stream), so a host that attaches a fed
 * stream after opening files calls lombrixFeedReset first. */
LOMBRIX_API int32_t lombrixFeed(const void* data, size_t bytes);
LOMBRIX_API void lombrixFeedEnd(void);
LOMBRIX_API void lombrixFeedReset(void);

/* The answer of sysShouldDefer: nonzero makes the library hand every returned
 * buffer to sysScheduleFill instead of filling it on its feeder thread. 0 at load. */
LOMBRIX_API void lombrixSetDefer(int32_t defer);
/* The code of the last sysNotify call, -1 before the first. */
LOMBRIX_API int32_t lombrixLastNotification(void);
/* Waits until no scheduled fill is waiting or running. */
LOMBRIX_API void lombrixWaitScheduledFills(void);

#ifdef __cplusplus
}
#endif

#endif /* LOMBRIX_H */
