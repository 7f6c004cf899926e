// SPDX-License-Identifier: MIT
/* The codes of the system layer's calls: probe answers, queries, selectors,
 * notifications and the requests of the pass-through. lombrix.h includes
 * them; a caller that binds the functions itself (the library) takes them
 * alone. */
#ifndef LOMBRIX_CODES_H
#define LOMBRIX_CODES_H

/* Results of sysProbeStream. A plain file is audio when two consecutive frame
 * headers (MPEG-1, MPEG-2 or MPEG-2.5, Layers I..III) are found after its
 * leading ID3v2 tags; a system stream starts with a pack start code and counts
 * only when it carries an audio stream. */
enum {
    LOMBRIX_PROBE_AUDIO = 0,         /* plain audio file with MPEG audio frames */
    LOMBRIX_PROBE_SYSTEM_STREAM = 2, /* multiplexed MPEG system stream with audio */
    LOMBRIX_PROBE_NOT_AUDIO = 3,     /* readable, but no MPEG audio found */
    LOMBRIX_PROBE_UNREADABLE = -1    /* cannot be opened */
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
    LOMBRIX_NOTIFY_OPENED = 2, /* a stream is opened by path */
    LOMBRIX_NOTIFY_ARMING = 10 /* the output slots are about to be handed to sysScheduleFill */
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

#endif /* LOMBRIX_CODES_H */
