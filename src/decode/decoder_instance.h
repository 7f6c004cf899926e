// SPDX-License-Identifier: MIT
// One decoder: everything the input, decoding and synthesis stages of one
// stream read and write. The exports own one (inside LibraryState, beside
// the boundary and playback state); a host may create as many as it likes,
// each used by one thread at a time. Tables built once at load are shared
// read-only by all of them.
//
// Driving an instance:
//  1. Bind where its stream bytes come from:
//         bindByteSource(instance, ByteSource{context, read});
//  2. Begin a stream (and again for every restart at a frame start):
//     beginDecoderStream(instance). It clears the input, the decoding
//     stages' records, the reservoir and the synthesis positions, and keeps
//     the byte source and the settings. A fresh instance needs nothing more;
//     one that decoded another stream also forgets what it learnt of that
//     one: setBareSyncPattern(instance.input.sync) (the stream's header
//     pattern, its free-format length), clearStreamDamage(instance.input.damage),
//     the Layer II table choice (instance.decode.frame.layout.allocTable and
//     allocTableId = -1, as attachExternalStream does).
//  3. Point the PCM cursor at the caller's buffer before each frame:
//         pointPcmCursor(instance, buffer);
//     A frame places at most 1152 sample frames (two channels: 2304 values).
//     For the S16 format a value is an int16_t; for S24 and F32 (precise
//     synthesis) it takes 4 bytes, value i at byte 4i.
//  4. Decode one frame: decodeFrameFullRate(instance) or
//     decodeFrameHalfRate(instance) (decode/frame_drivers.h). 1 when a frame was
//     handled (decoded, or recognised and skipped), 0 when no frame was found
//     or the input ran dry inside one. The values placed are
//     instance.synthesis.cursor.valuesWritten; the frame's header and layout
//     are instance.decode.frame.header / .layout.
//  5. Settings, any time between frames:
//     - channels: setChannelSelection(instance, code) (0 left, 1 right,
//       3 mixed, anything else stereo; a one-channel stream stays mono);
//       outputChannelCount(instance) gives the output's channels for the
//       current header;
//     - rate: call the half-rate driver instead of the full-rate one;
//     - gapless: instance.synthesis.gapless.enabled (1 trims the encoder's
//       delay and padding when the first frame carries them);
//     - precise: instance.synthesis.precise.enabled (1: the float synthesis
//       into 16-bit values), instance.synthesis.precise.format (S24 or F32
//       output, precise synthesis whatever `enabled` says).
#pragma once

#include <cstdint>

#include "decode/decode_state.h"
#include "input/byte_source.h"
#include "input/input_state.h"
#include "synthesis/synthesis_state.h"

namespace velophon {

struct DecoderInstance {
    InputState input;
    DecodeState decode;
    SynthesisState synthesis;
};

constexpr void bindByteSource(DecoderInstance& instance, ByteSource source)
{
    instance.input.source.bytes = source;
}

inline void pointPcmCursor(DecoderInstance& instance, void* base)
{
    instance.synthesis.cursor.base = static_cast<int16_t*>(base);
    instance.synthesis.cursor.valuesWritten = 0;
}

// Clears every per-stream record of the instance for a stream that begins
// at a frame start; the byte source and the settings stay.
void beginDecoderStream(DecoderInstance& instance);
// The part of it that clears the decoding stages' records only (the input
// and the synthesis histories stay).
void resetDecoderState(DecoderInstance& instance);
// Empties the main-data reservoir (and with it the Layer III overlap).
void resetMainData(DecoderInstance& instance);

// 0 left only, 1 right only, 3 mixed, 2 and every other value stereo.
void setChannelSelection(DecoderInstance& instance, int32_t code);
// The output's channels (1 or 2) for the current header and selection.
int32_t outputChannelCount(const DecoderInstance& instance);

}  // namespace velophon
