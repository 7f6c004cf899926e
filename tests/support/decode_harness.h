// SPDX-License-Identifier: MIT
// Decodes a whole stream in memory through the frame drivers, for tests.
//
// decodeStream binds the fake system layer to serve the bytes, begins a
// stream as attaching one does (load state or stream reset, the bare 12-bit
// sync pattern, the power tables due), sets the channel selection, and calls
// the full- or half-rate driver frame by frame into a PCM area of 2304 values
// until it returns 0. Every value a call placed is appended to the result,
// those of the last call (which met the end inside a frame) included.
#pragma once

#include <cstdint>
#include <vector>

namespace velophon::test {

struct DecodeOptions {
    bool halfRate = false;         // decodeFrameHalfRate instead of decodeFrameFullRate
    int32_t channelSelection = 2;  // 0 left, 1 right, 2 stereo, 3 mixed
    int32_t chunkLimit = 0;        // at most this many bytes per system-layer read (0: as asked)
    bool restoreLoad = true;       // restoreLoadState first; false keeps the library state (equaliser,
                                   // histories) and performs only the stream reset
    int64_t frameLimit = 1 << 20;  // stop after this many frames handled
    bool gapless = false;          // drop the encoder's delay and padding (the exports' command 30)
    bool precise = false;          // the precise synthesis instead of the fixed-point one
    int32_t preciseFormat = 0;     // SampleFormat of the precise synthesis: 0 S16, 1 S24, 2 F32
    int32_t outputChannels = 0;  // the output's channels as a host opened them (0: fixed by the first frame)
};

struct DecodeResult {
    std::vector<int16_t> pcm;              // all values placed, in order (16-bit output)
    std::vector<uint32_t> wide;            // the same for the 4-byte formats: int32 or float bits
    int64_t frames = 0;                    // driver calls that returned 1
    std::vector<int32_t> valuesPerCall;    // values placed by each driver call, the last (0) call included
    std::vector<int32_t> channelsPerCall;  // the channels of the frame each call read (its header's)
};

DecodeResult decodeStream(const std::vector<uint8_t>& bytes, const DecodeOptions& options = {});

// The beginning of decodeStream: the fake system layer bound to serve the
// bytes (at most chunkLimit per read, 0: as asked), the load state restored
// unless restoreLoad is false, and a stream begun as attaching one does.
void beginStream(const std::vector<uint8_t>& bytes, int32_t chunkLimit = 0, bool restoreLoad = true);

}  // namespace velophon::test
