// SPDX-License-Identifier: MIT
// A decoder handle: one decoder instance with its byte source (a system-layer
// stream over a file or memory, or the fed bytes), one frame's PCM, the
// host's settings and the position in the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/decoder_instance.h"
#include "handle/feed_buffer.h"
#include "lombrix_stream.h"
#include "synthesis/precise_synthesis.h"
#include "velophon_decoder.h"

namespace velophon {

enum class HandleInput { Stream, Feed };

// What the host reads: the sample type of the read call.
enum class ReadType { S16, S24, F32 };

}  // namespace velophon

struct velophon_decoder {
    velophon::DecoderInstance instance;
    velophon::HandleInput input = velophon::HandleInput::Stream;
    lombrix_stream* stream = nullptr;  // file and memory input
    lombrix_stream_info info{-1, -1, -1, -1};
    velophon::FeedBuffer feed;  // push mode
    // The system layer failed a read: the error the reads report.
    bool readFailed = false;

    // Settings, fixed by the first read.
    int32_t channelSelection = VELOPHON_DECODER_STEREO;
    bool halfRate = false;
    bool gapless = true;
    bool precise = false;
    float equaliserGains[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool reading = false;
    velophon::SampleFormat format = velophon::SampleFormat::S16;
    int32_t channels = 0;  // of the output, once the first frame header is known
    bool probed = false;   // the first frame's header was found

    // The values of the last frame decoded, in `format` (4 bytes a value
    // for S24 and F32), and how many of them the host has taken.
    alignas(16) int32_t pcm[2 * 1152] = {};
    int32_t pcmValues = 0;
    int32_t pcmTaken = 0;

    int64_t position = 0;      // the output sample frame the next read begins with
    int64_t pendingSeek = -1;  // a seek asked for, carried out by the next read
    int64_t framesToDrop = 0;  // output sample frames still dropped after a seek
    // Gapless trimming reaches the samples before a seek's target: the
    // trimming is switched off again once they are passed (gapless off).
    bool seekTrim = false;
    bool ended = false;
    int error = VELOPHON_OK;  // sticky: reported by every later read
};

namespace velophon {

// Opens a decoder over an opened system-layer stream (taken over: closed
// with the decoder) or, for stream NULL, for push mode. NULL (and the
// reason in error) when it cannot be made.
velophon_decoder* createDecoder(lombrix_stream* stream, int& error);
void destroyDecoder(velophon_decoder* decoder);

// Finds the first frame and reads its header (file and memory at open,
// push mode when enough is fed): VELOPHON_OK, NEED_MORE or NOT_MPEG.
int probeDecoder(velophon_decoder& decoder);
int fillFormat(velophon_decoder& decoder, velophon_format& format);

// Reads up to `frames` sample frames of the given type into pcm.
long readDecoder(velophon_decoder& decoder, ReadType type, void* pcm, size_t frames);
int seekDecoder(velophon_decoder& decoder, int64_t frame);

}  // namespace velophon
