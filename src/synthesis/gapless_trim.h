// SPDX-License-Identifier: MIT
// Gapless output: the first frame's Info header is never decoded as audio,
// and when the host asks for it, the samples an encoder added before and after
// the source (its delay and padding, plus the decoder's own delay) are dropped
// as they are placed, so that the output holds exactly the encoded samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "decode/info_tag.h"

namespace velophon {

struct DecoderInstance;

// Samples by which the decoder's output lags its input: the hybrid
// filterbank's overlap and the synthesis window.
constexpr int32_t decoderDelaySamples = 529;

struct GaplessTrim {
    // The host's setting (off at load); no stream reset touches it.
    std::atomic<uint8_t> enabled{0};
    // The next frame decoded is the first of the stream: it may be an Info frame.
    bool firstFramePending = false;
    // The stream's encoder tag was read and the decoder has followed the
    // stream from its start, so sample numbers below are those of the stream.
    bool positionKnown = false;
    int64_t nextSample = 0;  // number of the next sample decoded at full rate, after the Info frame
    int64_t keepFrom = 0;    // first sample kept
    int64_t keepUntil = std::numeric_limits<int64_t>::max();  // first sample dropped at the end
    int64_t resumeFrom = 0;  // after a seek: the first sample kept, the one the seek asked for
    // The time the host last asked a seek for (host thread), -1 when none
    // is waiting for the restart that follows it.
    int64_t seekTargetMs = -1;
    // The first frame's header, for the host (the player's info).
    InfoTag firstFrameTag;
};

// A stream begins (open, attach, reset, or a prepare that decodes from the
// start again): the next frame is looked at as a possible Info frame.
void expectFirstFrame(GaplessTrim& gapless);

// The decoder no longer follows the stream from its start (input restarted
// elsewhere): nothing more is trimmed until the next stream begins.
void forgetGaplessPosition(GaplessTrim& gapless);

// The input restarted after a seek (or other move) at a frame start with
// `samplesBefore` samples of audio frames before it (the system layer knows
// it from its frame index), in a stream whose encoder tag gave `delay` and
// the encoded `length`: the samples keep their numbers, and with targetMs
// (>= 0) nothing before that time of the trimmed stream is kept, so the
// output begins on the very sample the seek asked for.
void resumeGaplessAt(GaplessTrim& gapless, int64_t samplesBefore, int64_t delay, int64_t length,
                     int64_t targetMs, int32_t rateHz);

// The first frame's header was read: takes the delay and padding from it
// when its encoder tag is sound. samplesPerFrame: samples of one frame.
void beginGaplessStream(GaplessTrim& gapless, const InfoTag& tag, int32_t samplesPerFrame);

// A granule of 576 stream samples was decoded and placed `values` values at
// `at` (one or two output channels; every second sample at half rate). With
// gapless on, moves the samples kept to `at` and returns their number of
// values; otherwise returns values unchanged. Counts the granule either way.
int32_t trimGranule(DecoderInstance& instance, int16_t* at, int32_t values, int32_t outputChannels,
                    bool halfRate);

// Stream samples that were decoded without being placed (a frame skipped for
// lack of main data): counted, so that later samples keep their numbers.
void countUnplacedSamples(GaplessTrim& gapless, int32_t samples);

}  // namespace velophon
