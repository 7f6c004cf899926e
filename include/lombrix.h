// SPDX-License-Identifier: MIT
/* Lombrix: the system layer beside Velophon. It opens files and MPEG-1
 * system streams, finds the audio elementary stream and delivers its bytes in
 * chunks; it also carries streams that a host feeds itself and runs scheduled
 * buffer fills on a worker thread of its own. */
#ifndef LOMBRIX_H
#define LOMBRIX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define LOMBRIX_API __attribute__((visibility("default")))
#else
#define LOMBRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of sysProbeStream. A plain file is audio when two consecutive frame
 * headers (MPEG-1, MPEG-2 or MPEG-2.5, Layers I..III) are found after its
 * leading ID3v2 tags; a system stream starts with a pack start code and counts
 * only when it carries an audio stream. */
enum {
    LOMBRIX_PROBE_AUDIO = 0,          /* plain audio file with MPEG audio frames */
    LOMBRIX_PROBE_SYSTEM_STREAM = 2,  /* multiplexed MPEG system stream with audio */
    LOMBRIX_PROBE_NOT_AUDIO = 3,      /* readable, but no MPEG audio found */
    LOMBRIX_PROBE_UNREADABLE = -1     /* cannot be opened */
};

/* sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0): the first two header bytes of
 * the first audio frame of the system stream last probed, 0 when none. */
#define LOMBRIX_QUERY_SYNC_PATTERN 7

/* Selector of sysOpenStream for the audio stream of a system stream (0: plain file). */
#define LOMBRIX_SELECT_SYSTEM_AUDIO 0x88888889u

/* Codes the library passes to sysNotify. */
enum {
    LOMBRIX_NOTIFY_RESUME = 0,
    LOMBRIX_NOTIFY_PAUSE = 1,
    LOMBRIX_NOTIFY_OPENED = 2,  /* a stream is opened by path */
    LOMBRIX_NOTIFY_ARMING = 10  /* the output slots are about to be handed to sysScheduleFill */
};

/* Requests a host sends through the library's StreamRequest(request, argument),
 * which hands them to sysPassThrough. Unknown requests answer 0. Times are in
 * milliseconds, positions and sizes in bytes of the delivered audio stream
 * (tags and system-stream packet headers not counted). */
enum {
    /* The duration: from the Xing/Info or VBRI frame count when the stream has
     * one, else estimated from the audio size and the first frame's bit rate;
     * -1 when unknown (no frame found, free format). A fed stream answers the
     * time of its frames once the feed has ended and been read to its end,
     * -1 before that. */
    LOMBRIX_REQUEST_DURATION_MS = 1,
    /* Moves the read position to the start of the frame holding time
     * `argument` and answers the time reached; -1 when the stream cannot seek
     * (fed). A time at or past the end moves to the end. The host halts output
     * first (HaltOutput) and restarts playback afterwards (RestartPlayback);
     * the library's next reads continue from the new position. */
    LOMBRIX_REQUEST_SEEK_MS = 2,
    /* Bytes delivered so far (for a fed stream: bytes read). */
    LOMBRIX_REQUEST_BYTE_POSITION = 3,
    /* The bytes the stream delivers in all; -1 for a fed stream. */
    LOMBRIX_REQUEST_AUDIO_BYTES = 4,
    /* From the encoder tag behind the first frame's Xing/Info header (its CRC
     * checked): the samples the encoder added before the audio, those it
     * added after it, and the samples that were encoded (all frames' samples
     * less both); -1 without such a tag or for a fed stream. */
    LOMBRIX_REQUEST_ENCODER_DELAY = 5,
    LOMBRIX_REQUEST_ENCODER_PADDING = 6,
    LOMBRIX_REQUEST_LENGTH_SAMPLES = 7,
    /* 1 when the stream is the audio of a system stream (a file opened with
     * LOMBRIX_SELECT_SYSTEM_AUDIO, or a fed stream that starts with a pack),
     * 0 otherwise. */
    LOMBRIX_REQUEST_SYSTEM_STREAM = 8,
    /* Right after a seek (nothing read since): moves the read position back
     * to where a decoder must start for the frame reached to come out as in
     * a continuous decode (the Layer III reservoir, the overlap and the
     * synthesis history need frames before it), and answers how many frames
     * it moved back; the decoder drops their output. 0 otherwise. The library
     * sends it itself in RestartPlayback after a seek. */
    LOMBRIX_REQUEST_SEEK_PREROLL = 9,
    /* The samples (per channel) of the audio frames before the read position
     * (a frame with a Xing/Info or VBRI header counts none), while it stands
     * where the open or a seek put it and the frames are indexed; -1 once
     * bytes were read from there, after a seek by estimate, or for a fed
     * stream. */
    LOMBRIX_REQUEST_SAMPLES_BEFORE = 10,
    /* The text tags of the opened file (ID3v2, APE, ID3v1): a const
     * LombrixTags*, valid until the stream is closed; NULL for a fed stream. */
    LOMBRIX_REQUEST_TAGS = 11
};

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
