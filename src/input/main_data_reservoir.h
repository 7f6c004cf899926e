// SPDX-License-Identifier: MIT
// The Layer III main-data reservoir: a 4096-byte circular store into which
// every Layer III frame copies its main data, and from which the scale factors
// and Huffman values are read. A frame's main data may begin inside the bytes
// of earlier frames, so the store keeps them until they are read.
#pragma once

#include <cstdint>

namespace velophon {

struct FrameState;
struct InputState;
struct SyncPattern;

constexpr int32_t reservoirSize = 4096;  // a power of two: positions wrap by masking

struct MainDataReservoir {
    uint8_t store[reservoirSize] = {};  // position p addresses byte p & 4095
    int32_t writePos = 0;               // bytes stored since the last reset; only ever increases
    int32_t readPos = 0;                // position of the byte being read
    int32_t bitsLeft = 8;               // unread low bits of the byte at readPos, 0..8
    int32_t bitsRead = 0;               // always 8 * readPos + 8 - bitsLeft
    int32_t frameStart = 0;             // position at which the current frame's own main data begins

    // Back to the state at load (all bytes 0) and asks for the hybrid
    // filterbank's overlap values to be cleared before the next granule.
    void reset();
    // Stores the low 8 bits of value at writePos.
    void putByte(uint32_t value);
    // The next n bits, most significant first, right-aligned. The byte step is
    // lazy: a read ending on a byte boundary leaves readPos on that byte with
    // bitsLeft 0. n above 32 only skips bits (the result is then meaningless).
    uint32_t getBits(uint32_t n);
    uint32_t getBit() { return getBits(1); }
    // The next n bits (1..24) as getBits would return them, nothing consumed.
    uint32_t peekBits(uint32_t n) const;
    // getBits byte by byte: any n, also those beyond one 32-bit window.
    uint32_t getBitsByByte(uint32_t n);
    // The unread bits of the byte at position (its low `left` bits) and the
    // three bytes after it, as one big-endian value of left + 24 bits.
    uint32_t windowAt(int32_t position, int32_t left) const;
    int32_t bitsConsumed() const { return bitsRead; }
    // Steps back n bits already read.
    void rewindBits(int32_t n);
    // Lowers readPos and bitsRead by n bytes; with n = 4096 no store address
    // changes, only the counters stay small.
    void rewindBytes(int32_t n);
};

// Reads of up to 25 bits, nearly every read of the Huffman and scale-factor
// decoding, come from one window and move readPos and bitsLeft in one step to
// where getBitsByByte's byte-by-byte walk leaves them.
inline uint32_t MainDataReservoir::windowAt(int32_t position, int32_t left) const
{
    const uint32_t at = static_cast<uint32_t>(position) & (reservoirSize - 1);
    uint32_t window;
    if (at <= reservoirSize - 4) {
        window = static_cast<uint32_t>(store[at]) << 24 | static_cast<uint32_t>(store[at + 1]) << 16 |
                 static_cast<uint32_t>(store[at + 2]) << 8 | store[at + 3];
    } else {
        window = 0;
        for (uint32_t k = 0; k < 4; ++k) window = window << 8 | store[(at + k) & (reservoirSize - 1)];
    }
    // Keep the byte's unread low bits only; left is 1..8, so the shift is 0..7.
    return window & (0xFFFFFFFFu >> (8 - left));
}

// Inline: loadFrame stores every main-data byte through it.
inline void MainDataReservoir::putByte(uint32_t value)
{
    store[static_cast<uint32_t>(writePos) & (reservoirSize - 1)] = static_cast<uint8_t>(value);
    writePos = static_cast<int32_t>(static_cast<uint32_t>(writePos) + 1u);
}

inline uint32_t MainDataReservoir::getBits(uint32_t n)
{
    if (n == 0 || n > 25) return getBitsByByte(n);
    int32_t position = readPos;
    int32_t left = bitsLeft;
    if (left == 0) {
        position = static_cast<int32_t>(static_cast<uint32_t>(position) + 1u);
        left = 8;
    }
    const uint32_t value = windowAt(position, left) >> (static_cast<uint32_t>(left) + 24 - n);
    // Bits taken from the byte at position onwards, the last one included.
    const uint32_t taken = static_cast<uint32_t>(8 - left) + n - 1;
    readPos = static_cast<int32_t>(static_cast<uint32_t>(position) + (taken >> 3));
    bitsLeft = static_cast<int32_t>(7 - (taken & 7));
    bitsRead = static_cast<int32_t>(static_cast<uint32_t>(bitsRead) + n);
    return value;
}

inline uint32_t MainDataReservoir::peekBits(uint32_t n) const
{
    int32_t position = readPos;
    int32_t left = bitsLeft;
    if (left == 0) {
        position = static_cast<int32_t>(static_cast<uint32_t>(position) + 1u);
        left = 8;
    }
    return windowAt(position, left) >> (static_cast<uint32_t>(left) + 24 - n);
}

// Main-data bytes carried by the current frame (header, CRC word and side
// information subtracted); not positive for free-format frames, whose length
// the sync search measured.
int32_t mainDataSize(const FrameState& frame, const SyncPattern& sync);

// Copies the current frame's `size` bytes of main data (mainDataSize) from
// the input into its reservoir, realigns the reservoir's reader on a byte
// boundary and moves it to the first byte of the frame's main data,
// mainDataBegin bytes before the bytes just stored. False when those bytes
// are no longer (or not yet) in the reservoir: the frame must be skipped.
bool loadFrame(InputState& input, int32_t size, uint32_t mainDataBegin);

// The size formula on its own: Layer III bit rate for bitrateIndex, sampling
// rate for sampleRateIndex (index 3 sized as 44.1 kHz, or as the version's
// first rate), of the version (1, 2 or 25).
int32_t mainDataSizeFor(int32_t bitrateIndex, int32_t sampleRateIndex, int32_t paddingBit, int32_t crcPresent,
                        int32_t channels, int32_t version = 1);

}  // namespace velophon
