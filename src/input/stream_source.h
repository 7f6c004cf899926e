// SPDX-License-Identifier: MIT
// The stream as the input sees it: open, attach, close and the timed reads
// through the system layer.
#pragma once

#include <atomic>
#include <cstdint>

#include "input/byte_source.h"

namespace velophon {

struct DecoderInstance;
struct InputState;

// What became of a file queued to follow the stream.
enum : int32_t { nextNone = 0, nextWaiting = 1, nextBegun = 2, nextFailed = 3 };

struct StreamSource {
    ByteSource bytes;              // where the stream's bytes are read from
    int32_t streamHandle = -1;     // result of sysOpenStream, -1 when the open failed
    int32_t systemStreamMode = 1;  // the stream is a multiplexed system stream
    int32_t benchmarkTiming = 0;   // while set, every read is timed into readTimeMs
    uint32_t readTimeMs = 0;       // milliseconds spent in reads while timing
    // A file that follows this stream in the same input (command 38): the
    // host writes the path while none waits and then sets nextQueued to
    // nextWaiting; the reading thread opens it at the stream's end and
    // says how that went.
    char nextPath[4096] = {};
    std::atomic<int32_t> nextQueued{0};
    // The last read was short: the stream's end was delivered (reading thread only).
    bool endDelivered = false;
};

// The exports' byte source: reads through the bound system layer, timing
// every read into the StreamSource given as context while benchmarkTiming is set.
int32_t readThroughSystemLayer(void* source, void* buffer, int32_t bytes);

// Reads count words (count x 4 bytes, at most the ring) into the ring from
// word 0 and returns the number of bytes delivered, at most count x 4. The
// byte count is taken as unsigned: only 0 means nothing was delivered. A short
// read leaves the ring zero behind the delivered bytes. A chunk read ahead
// (readAheadUntil) is delivered first, without reading the stream.
int32_t readStreamBytes(InputState& input, int32_t count);
// readStreamBytes in whole words (a last 1 to 3 bytes do not count).
int32_t readStreamWords(InputState& input, int32_t count);
// Reads the chunks after the ring's into the ring's look-ahead store until it
// holds at least `bytes` bytes (two chunks at most) or the stream has no more;
// returns the bytes it holds.
int32_t readAheadUntil(InputState& input, int32_t bytes);

// Forgets the Layer II table choice and opens `path` through the system
// layer (with the system-stream selector in system-stream mode). 1 on
// success, 0 when the system layer answered -1. Reads nothing.
int32_t openInputStream(DecoderInstance& instance, const char* path);
// For a stream the host feeds itself: forgets the table choice, clears
// systemStreamMode, returns 1. The system layer is not called.
int32_t attachExternalStream(DecoderInstance& instance);
void clearSystemStreamMode(StreamSource& source);
// Closes the stream opened by path; streamHandle becomes -1.
void closeInputStream(StreamSource& source);
// The host's pass-through request to the system layer, both ways unchanged.
intptr_t forwardStreamRequest(intptr_t request, intptr_t argument);

}  // namespace velophon
