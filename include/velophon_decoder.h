// SPDX-License-Identifier: MIT
/* Velophon decoder handles: any number of streams at once, PCM into the
 * caller's memory.
 *
 * A velophon_decoder decodes one stream, read from a file, from bytes in
 * memory, or from bytes the host feeds it (push mode). Each decoder owns all
 * of its state: decoders may be used at the same time from as many threads as
 * the host likes, each decoder from one thread at a time. Nothing is allocated
 * while reading: a decoder allocates when it is opened, and in push mode when
 * the fed bytes outgrow its buffer. Decoders and the exports of velophon.h
 * share nothing that is written.
 *
 * What a stream may hold: from a file or memory, what the player plays
 * (ID3v2, ID3v1 and APE tags are skipped, the audio of an MPEG-1 system
 * stream is demultiplexed). A fed stream is MPEG audio frames, optionally
 * preceded by ID3v2 tags (skipped, whatever their size; a feed that ends
 * inside one answers VELOPHON_ERR_NOT_MPEG) and followed by an ID3v1 or APE
 * tag; other bytes between frames are stepped over as damaged data, up to
 * VELOPHON_FEED_GAP_LIMIT bytes of them at a time before the end is fed. A
 * fed system stream is refused (VELOPHON_ERR_NOT_MPEG): give such streams by
 * file or memory.
 *
 * Gapless decoding is on by default: a first frame carrying a Xing, Info or
 * VBRI header is never decoded as audio, and where its encoder tag gives the
 * encoder's delay and padding, exactly the encoded samples come out.
 * Sample positions (velophon_seek, velophon_tell, velophon_format.length)
 * count the samples that come out.
 *
 * Every function that can fail returns a negative VELOPHON_ERR_* value (never
 * a silent result); velophon_strerror names it. Functions taking a decoder
 * answer VELOPHON_ERR_BAD_ARGUMENT for NULL.
 */
#ifndef VELOPHON_DECODER_H
#define VELOPHON_DECODER_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VELOPHON_DECODER_API __attribute__((visibility("default")))
#else
#define VELOPHON_DECODER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELOPHON_OK = 0,
    VELOPHON_ERR_OPEN = -1,         /* the file cannot be opened or read */
    VELOPHON_ERR_NOT_MPEG = -2,     /* no MPEG audio stream in it */
    VELOPHON_ERR_NEED_MORE = -3,    /* push mode: feed more bytes (or end the feed) */
    VELOPHON_ERR_BAD_ARGUMENT = -4, /* NULL decoder or buffer, a value out of range */
    VELOPHON_ERR_NO_MEMORY = -5,    /* an allocation failed */
    VELOPHON_ERR_NOT_FEED = -6,     /* feeding a decoder that was not opened for push mode */
    VELOPHON_ERR_FEED_ENDED = -7,   /* feeding after velophon_feed_end */
    VELOPHON_ERR_CANNOT_SEEK = -8,  /* a fed stream, or a stream whose frames cannot be indexed */
    VELOPHON_ERR_RATE_CHANGED = -9, /* the stream changed its sampling rate: decoding stopped there */
    VELOPHON_ERR_TOO_LATE = -10,    /* a setting that only applies before the first read */
    VELOPHON_ERR_FEED_GAP = -11     /* push mode: more than VELOPHON_FEED_GAP_LIMIT bytes without a frame */
};

/* The most bytes that may lie between two frames of a fed stream while its
 * end is not fed (the decoder never waits inside a frame). */
#define VELOPHON_FEED_GAP_LIMIT 16384

/* Channel selections of velophon_set_channels (the values of SelectChannels). */
enum {
    VELOPHON_DECODER_LEFT = 0,   /* the left channel only: one output channel */
    VELOPHON_DECODER_RIGHT = 1,  /* the right channel only: one output channel */
    VELOPHON_DECODER_STEREO = 2, /* as the stream has them (the default) */
    VELOPHON_DECODER_MIX = 3     /* both mixed into one output channel */
};

typedef struct velophon_decoder velophon_decoder;

typedef struct velophon_format {
    int version;     /* 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5 */
    int layer;       /* 1, 2, 3 */
    int sample_rate; /* Hz of the output (half the stream's at half rate) */
    int channels;    /* of the output: 1 or 2 */
    int bit_rate;    /* kbit/s of the current frame, 0 for free format */
    int64_t length;  /* sample frames of the whole output, -1 if unknown */
} velophon_format;

/* Opening. On failure NULL, with the reason in *error when error is not NULL
 * (VELOPHON_OK on success). A file or memory stream is probed at once: its
 * format is known when the open returns. Memory is not copied: it must
 * outlive the decoder. */
VELOPHON_DECODER_API velophon_decoder* velophon_open_file(const char* path, int* error);
VELOPHON_DECODER_API velophon_decoder* velophon_open_memory(const void* data, size_t size, int* error);
VELOPHON_DECODER_API velophon_decoder* velophon_open_feed(int* error); /* push mode */

/* Push mode: the bytes are copied (size 0 is allowed). feed_end says that no
 * more bytes come: reads then decode to the end. */
VELOPHON_DECODER_API int velophon_feed(velophon_decoder*, const void* data, size_t size);
VELOPHON_DECODER_API int velophon_feed_end(velophon_decoder*);

/* The format of the output. In push mode VELOPHON_ERR_NEED_MORE until the
 * first frame is fed; bit_rate follows the frames read. */
VELOPHON_DECODER_API int velophon_get_format(velophon_decoder*, velophon_format*);

/* Settings; each applies from the first read on and answers
 * VELOPHON_ERR_TOO_LATE once reading has begun. */
VELOPHON_DECODER_API int velophon_set_channels(velophon_decoder*, int selection); /* VELOPHON_DECODER_* */
VELOPHON_DECODER_API int velophon_set_half_rate(velophon_decoder*, int on);
/* On by default: see above. Off keeps the encoder's delay and padding (an
 * Info frame is never audio either way). */
VELOPHON_DECODER_API int velophon_set_gapless(velophon_decoder*, int on);
/* The precise floating-point synthesis instead of the 16-bit fixed-point one
 * (full accuracy; the same bits on every processor). */
VELOPHON_DECODER_API int velophon_set_precise(velophon_decoder*, int on);
/* Gains of the first `count` (0..32) of the 32 subbands as linear factors
 * (the others 1.0, which leaves a subband as it is); count 0 for none. */
VELOPHON_DECODER_API int velophon_set_equaliser(velophon_decoder*, const float* gains, int count);

/* Reading: up to `frames` sample frames (channels interleaved) into pcm;
 * answers how many, 0 at the end of the stream, or a VELOPHON_ERR_* value.
 * The first read fixes the synthesis's output: read_s16 and read_f32 the
 * 16-bit values (or with the precise synthesis its floats for read_f32, its
 * rounded 16-bit values for read_s16), read_s24 24-bit values (in int32_t,
 * -2^23..2^23-1). Reads of another type afterwards convert: f32 = s16 / 32768
 * = s24 / 2^23, s24 = s16 x 256, and floats to integers rounded to nearest
 * and clipped. */
VELOPHON_DECODER_API long velophon_read_s16(velophon_decoder*, int16_t* pcm, size_t frames);
VELOPHON_DECODER_API long velophon_read_f32(velophon_decoder*, float* pcm, size_t frames);
VELOPHON_DECODER_API long velophon_read_s24(velophon_decoder*, int32_t* pcm, size_t frames);

/* Moves to sample frame `frame` of the output: the next read begins exactly
 * with the sample a continuous decode gives there (a frame at or past the end
 * ends the stream). Answers VELOPHON_OK or VELOPHON_ERR_CANNOT_SEEK (push
 * mode). The move itself is made by the next read, which answers
 * VELOPHON_ERR_CANNOT_SEEK for a file read as it comes (a FIFO). velophon_tell
 * answers the sample frame the next read begins with. */
VELOPHON_DECODER_API int velophon_seek(velophon_decoder*, int64_t frame);
VELOPHON_DECODER_API int64_t velophon_tell(velophon_decoder*);

/* What decoding met so far: frames of a kind the decoder does not decode
 * (stepped over), the places where it stepped over damaged or missing data,
 * and a change of the sampling rate, where decoding stopped. */
typedef struct velophon_report {
    int64_t skipped_frames;      /* frames stepped over as of a kind not decoded */
    uint32_t damage_gaps;        /* places where decoding resynchronised */
    uint32_t damage_frames;      /* frames' worth of bytes stepped over there */
    uint32_t first_damage_frame; /* frames found before the first of them */
    int changed_rate; /* Hz of the rate the stream changed to (VELOPHON_ERR_RATE_CHANGED), else 0 */
} velophon_report;
VELOPHON_DECODER_API int velophon_get_report(velophon_decoder*, velophon_report*);

/* What the stream holds beside its samples, for showing it: the first
 * frame's mode, and what the file around the frames gives (the encoder's tag,
 * the bytes and time of the frames, the text tags). For a fed stream only
 * the mode is known: the numbers are -1, system_stream 0, the texts empty.
 * The texts are UTF-8 and stay valid until the decoder is closed. In push
 * mode VELOPHON_ERR_NEED_MORE until the first frame is fed. */
typedef struct velophon_stream_info {
    int mode;                /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel (one channel) */
    int system_stream;       /* 1 when the audio was taken out of a system stream */
    int32_t encoder_delay;   /* samples the encoder added before the audio, -1 without its tag */
    int32_t encoder_padding; /* samples it added after the audio, -1 without its tag */
    int64_t encoded_length;  /* samples encoded: the frames' less both, -1 without the tag */
    /* The time of all the audio frames, trimmed or not (from the frame count
     * of a Xing, Info or VBRI header, else estimated from the bytes); -1 if
     * unknown. */
    int64_t duration_ms;
    int64_t audio_bytes; /* bytes of the audio frames in all, tags and system stream left out */
    const char *title, *artist, *album, *comment, *track, *year;
    int picture; /* 1 when the tags attach a picture */
} velophon_stream_info;
VELOPHON_DECODER_API int velophon_get_stream_info(velophon_decoder*, velophon_stream_info*);

/* Frees the decoder (NULL is allowed). */
VELOPHON_DECODER_API void velophon_close(velophon_decoder*);

/* A static English text for a VELOPHON_ERR_* value (or VELOPHON_OK). */
VELOPHON_DECODER_API const char* velophon_strerror(int error);

#ifdef __cplusplus
}
#endif

#endif /* VELOPHON_DECODER_H */
