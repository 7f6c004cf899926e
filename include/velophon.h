// SPDX-License-Identifier: MIT
/* Velophon: MPEG-1 audio (Layers I, II and III) decoding and playback library.
 *
 * The library keeps one state instance; no handle is given to the host. Every
 * argument and result is 32 bits wide except those that carry an address.
 * Threads: call the exports from one host thread. Commands 4, 12 and 25 of
 * Control decode on the caller's thread and must not be used while output runs.
 */
#ifndef VELOPHON_H
#define VELOPHON_H

#include <stdint.h>

#if defined(__GNUC__)
#define VELOPHON_API __attribute__((visibility("default")))
#else
#define VELOPHON_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinals of the exports, for hosts that bind by number. */
enum {
    VELOPHON_ORDINAL_SELECT_CHANNELS = 61,
    VELOPHON_ORDINAL_PREPARE_PLAYBACK = 62,
    VELOPHON_ORDINAL_STOP_OUTPUT = 63,
    VELOPHON_ORDINAL_START_PLAYBACK = 64,
    VELOPHON_ORDINAL_STREAM_REQUEST = 65,
    VELOPHON_ORDINAL_GET_PLAY_POSITION = 66,
    VELOPHON_ORDINAL_OPEN_STREAM = 67,
    VELOPHON_ORDINAL_STOP_STREAM = 68,
    VELOPHON_ORDINAL_ATTACH_STREAM = 69,
    VELOPHON_ORDINAL_RESET_STREAM = 70,
    VELOPHON_ORDINAL_RESTART_PLAYBACK = 71,
    VELOPHON_ORDINAL_HALT_OUTPUT = 72,
    VELOPHON_ORDINAL_FIND_OUTPUT_DEVICE = 73,
    VELOPHON_ORDINAL_PAUSE_PLAYBACK = 74,
    VELOPHON_ORDINAL_GET_VOLUME = 75,
    VELOPHON_ORDINAL_SET_VOLUME = 76,
    VELOPHON_ORDINAL_START_FILL_WINDOW = 77,
    VELOPHON_ORDINAL_SCHEDULE_FILL = 78,
    VELOPHON_ORDINAL_SET_RATE_MODE = 79,
    VELOPHON_ORDINAL_SET_DEFER_FILL = 80,
    VELOPHON_ORDINAL_GET_BIT_RATE = 81,
    VELOPHON_ORDINAL_CONTROL = 82,
    VELOPHON_ORDINAL_FIRST = 61,
    VELOPHON_ORDINAL_LAST = 82
};

/* Command codes of Control. */
enum {
    VELOPHON_CMD_END_REACHED = 1,   /* 1 when decoding reached the end */
    VELOPHON_CMD_CAPTURE_START = 2, /* argument: file descriptor or -1 */
    VELOPHON_CMD_CAPTURE_STOP = 3,
    VELOPHON_CMD_FILL_FIRST_SLOT = 4, /* result: address of slot 0's PCM area */
    VELOPHON_CMD_START_OUTPUT = 5,
    VELOPHON_CMD_STOP_OUTPUT = 6,
    VELOPHON_CMD_RATE_SUPPORTED = 7,     /* argument: rate in Hz */
    VELOPHON_CMD_CHANNELS_SUPPORTED = 8, /* argument: rate in Hz; 2, 1 or 0 */
    VELOPHON_CMD_DUMP_BLOCK = 9,         /* argument: file descriptor */
    VELOPHON_CMD_DUMP_FROM_SYNC = 10,    /* argument: file descriptor */
    VELOPHON_CMD_WRITE_WAV_HEADER = 11,  /* argument: file descriptor */
    VELOPHON_CMD_DECODE_TO_FILE = 12,    /* argument: file descriptor; bytes written */
    VELOPHON_CMD_FINISH_WAV_FILE = 13,   /* argument: file descriptor */
    VELOPHON_CMD_LAYER = 14,
    VELOPHON_CMD_SAMPLE_RATE_INDEX = 15,
    VELOPHON_CMD_MODE = 16,
    VELOPHON_CMD_OUTPUT_DEVICE = 17,
    VELOPHON_CMD_SAMPLE_PAIR = 18, /* argument: int32_t[2] */
    VELOPHON_CMD_BITS_PER_SAMPLE = 19,
    VELOPHON_CMD_FRAMES_PER_BUFFER = 20, /* argument: 1..8 */
    VELOPHON_CMD_DEVICE_PAUSE = 21,
    VELOPHON_CMD_DEVICE_RESTART = 22,
    VELOPHON_CMD_ECHO_DELAY = 23, /* argument: 0..8 fill units */
    VELOPHON_CMD_OUTPUT_DRAINED = 24,
    VELOPHON_CMD_BENCHMARK = 25, /* argument: VelophonBenchmarkResult* */
    VELOPHON_CMD_DRAIN_THRESHOLD = 26,
    VELOPHON_CMD_GET_EQUALISER = 27, /* argument: float[32] */
    VELOPHON_CMD_SET_EQUALISER = 28, /* argument: const float[32] */
    VELOPHON_CMD_GET_VERSION = 29,   /* MPEG version of the last header: 1, 2, 25 (2.5); 0 before any */
    /* argument: non-zero on, 0 off (off at load; no stream reset changes it).
     * On, a stream whose first frame carries an encoder tag (its delay and
     * padding) is decoded to exactly the encoded samples: the encoder's delay
     * and the decoder's own (529 samples) are dropped at the start, the
     * padding less 529 at the end, in playback, capture and decoding into a
     * file; a seek by StreamRequest then lands on the sample of the time
     * asked for. Either way, a first frame that carries a Xing, Info or VBRI
     * header is never decoded as audio (nor one met later in the stream,
     * where joined files meet). Set it before the stream's first frame is
     * decoded. */
    VELOPHON_CMD_SET_GAPLESS = 30,
    VELOPHON_CMD_SET_PRECISE = 31, /* argument: non-zero the precise float synthesis, 0 the fixed-point one */
    VELOPHON_CMD_SKIPPED_FRAMES = 32, /* frames skipped since the stream was reset: kinds not decoded */
    VELOPHON_CMD_DAMAGE_REPORT = 33,  /* argument: VelophonDamageReport* or NULL; the gaps */
    /* The sampling rate in Hz at which the stream changed its rate (or MPEG
     * version) inside, 0 when it did not: decoding stops at the first frame
     * of the new rate, which the output opened for the first cannot play.
     * Frames of another layer at the same rate are decoded on. */
    VELOPHON_CMD_RATE_CHANGE = 34,
    VELOPHON_CMD_DEVICE_FAILURE = 35, /* result: const char*, why the output device failed, or NULL */
    /* argument: bits a sample of the output from the next PreparePlayback on:
     * 16 (at load), 24 (3-byte samples) or 32 (float, full scale 1.0, not
     * clipped); result 0, or -1 (nothing changed) for another value. 24 and
     * 32 decode through the precise synthesis whatever command 31 says, put
     * 4 frames at most into a buffer, and make the WAVE header of commands
     * 2 and 11 a WAVE_FORMAT_EXTENSIBLE one of 80 bytes (with a fact chunk). */
    VELOPHON_CMD_SET_SAMPLE_FORMAT = 36,
    /* 37: argument: the sample frames (of the output rate) the fills may
     * still place from now on, in playback, capture and conversion alike;
     * the fill that reaches them is the stream's last. 0 or less: no limit.
     * A new stream (OpenStream, AttachStream, ResetStream) clears it. */
    VELOPHON_CMD_PLAY_LIMIT = 37,
    /* 38: argument: the path of a plain audio file (const char*) that follows
     * the stream opened by OpenStream in the same input, as if the two files
     * were joined end to end: when the stream's bytes end the library closes
     * it, opens this one through the system layer and decodes on into the
     * same output without a break (the Info frame of the file is not audio,
     * and with gapless on its tag trims the file, as for joined files). Meant
     * for files of the stream's sampling rate and channels; a file of
     * another rate ends the output where it begins (command 34). Result 1
     * queued, 0 refused (no stream opened by path, a system stream, a path
     * too long, or one still waiting). Argument 0: what became of the last
     * file queued: 0 none queued, 1 waiting, 2 begun, 3 it could not be
     * opened (the output ends with the stream). A new stream (OpenStream,
     * AttachStream, ResetStream) forgets it. */
    VELOPHON_CMD_QUEUE_STREAM = 38
};

/* Channel selection codes of SelectChannels. */
enum {
    VELOPHON_CHANNELS_LEFT = 0,
    VELOPHON_CHANNELS_RIGHT = 1,
    VELOPHON_CHANNELS_STEREO = 2,
    VELOPHON_CHANNELS_MIX = 3
};

/* What command 25 writes: five unsigned 32-bit values in this order. */
typedef struct VelophonBenchmarkResult {
    uint32_t unitsDecoded; /* framesPerBuffer x the slots filled */
    uint32_t totalMs;      /* start of decoding to end of writing */
    uint32_t readMs;       /* inside the system layer's reads */
    uint32_t decodeMs;     /* decoding phase minus readMs */
    uint32_t writeMs;      /* writing phase */
} VelophonBenchmarkResult;

/* What command 32 writes: the damage met since the stream was opened or
 * attached. A gap is a place where the decoder stepped over data that was not
 * a frame of the stream (damaged or missing bytes) to resynchronise; every
 * value decoded around it is delivered. */
typedef struct VelophonDamageReport {
    uint32_t gaps;          /* places where decoding resynchronised */
    uint32_t framesSkipped; /* frames' worth of bytes stepped over there */
    uint32_t firstGapFrame; /* frames found before the first gap, counted from the last (re)start */
} VelophonDamageReport;

VELOPHON_API int32_t SelectChannels(int32_t code);
VELOPHON_API int32_t PreparePlayback(int32_t unused);
VELOPHON_API int32_t StopOutput(void);
VELOPHON_API int32_t StartPlayback(void);
VELOPHON_API intptr_t StreamRequest(intptr_t a, intptr_t b);
VELOPHON_API uint32_t GetPlayPosition(void);
/* The system layer's handle (positive) of the opened file; 0 when it cannot
 * be opened, holds no MPEG audio or its path is too long (not told apart). */
VELOPHON_API int32_t OpenStream(const char* path);
VELOPHON_API int32_t StopStream(void);
VELOPHON_API int32_t AttachStream(int32_t unused);
VELOPHON_API int32_t ResetStream(void);
VELOPHON_API void RestartPlayback(void);
VELOPHON_API void HaltOutput(void);
VELOPHON_API int32_t FindOutputDevice(void);
VELOPHON_API int32_t PausePlayback(int32_t pause);
VELOPHON_API uint32_t GetVolume(void);
VELOPHON_API uint32_t SetVolume(uint32_t volume);
VELOPHON_API void StartFillWindow(int32_t value);
VELOPHON_API int32_t ScheduleFill(void* header);
VELOPHON_API int32_t SetRateMode(int32_t mode);
VELOPHON_API void SetDeferFill(int32_t value);
VELOPHON_API int32_t GetBitRate(void);
VELOPHON_API intptr_t Control(int32_t command, intptr_t argument);

/* The export with the given ordinal (61..82), or NULL. Cast it to the
 * function type declared above. */
VELOPHON_API const void* VelophonExportByOrdinal(int ordinal);

#ifdef __cplusplus
}
#endif

#endif /* VELOPHON_H */
