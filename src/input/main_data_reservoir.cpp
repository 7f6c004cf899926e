// SPDX-License-Identifier: MIT
#include "input/main_data_reservoir.h"

#include "decode/frame_header.h"
#include "decode/stream_tables.h"
#include "input/bit_reader.h"
#include "input/frame_sync.h"

namespace velophon {

namespace {

constexpr int32_t storeMask = reservoirSize - 1;

// mask(k) keeps the k unread low bits of the current byte.
constexpr uint8_t lowBitMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// The counters can in principle run for billions of bytes; wrap instead of
// overflowing. Positions are used modulo 4096, which 2^32 is a multiple of.
int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void MainDataReservoir::reset()
{
    frameStart = 0;
    writePos = 0;
    bitsRead = 0;
    readPos = 0;
    bitsLeft = 8;
    for (uint8_t& byte : store) byte = 0;
}

uint32_t MainDataReservoir::getBitsByByte(uint32_t n)
{
    bitsRead = wrappingAdd(bitsRead, static_cast<int32_t>(n));
    uint32_t result = 0;
    while (n > 0) {
        if (bitsLeft == 0) {
            readPos = wrappingAdd(readPos, 1);
            bitsLeft = 8;
        }
        const uint32_t take = n < static_cast<uint32_t>(bitsLeft) ? n : static_cast<uint32_t>(bitsLeft);
        const uint32_t chunk = static_cast<uint32_t>(store[readPos & storeMask] & lowBitMask[bitsLeft]) >>
                               (static_cast<uint32_t>(bitsLeft) - take);
        bitsLeft -= static_cast<int32_t>(take);
        n -= take;
        // Bits further than 32 from the end fall off the result: such reads only skip.
        if (n < 32) result |= chunk << n;
    }
    return result;
}

void MainDataReservoir::rewindBits(int32_t n)
{
    bitsRead = wrappingAdd(bitsRead, -n);
    bitsLeft += n;
    if (bitsLeft >= 8) {
        readPos = wrappingAdd(readPos, -(bitsLeft / 8));
        bitsLeft %= 8;
    }
}

void MainDataReservoir::rewindBytes(int32_t n)
{
    readPos = wrappingAdd(readPos, -n);
    bitsRead = wrappingAdd(bitsRead, -8 * n);
}

int32_t mainDataSizeFor(int32_t bitrateIndex, int32_t sampleRateIndex, int32_t paddingBit, int32_t crcPresent,
                        int32_t channels, int32_t version)
{
    const int32_t row = versionRow(version);
    const int32_t kbps = streamBitratesKbps[row][2][bitrateIndex & 15];
    // The reserved rate is sized as the first rate of the version.
    const int32_t rateHz = streamSampleRatesHz[row][sampleRateIndex == 3 ? 0 : sampleRateIndex & 3];
    const int32_t frameBytes = frameBytesFor(row, 3, kbps, rateHz, 0);
    const int32_t crcBytes = crcPresent == 1 ? 2 : 0;
    const int32_t sideInfoBytes = row == mpeg1Row ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    return frameBytes + paddingBit - 4 - crcBytes - sideInfoBytes;
}

int32_t mainDataSize(const FrameState& frame, const SyncPattern& sync)
{
    const FrameHeader& header = frame.header;
    if (header.bitrateIndex == 0) {
        // Free format: the frame length the sync search measured.
        const bool mpeg1 = versionRow(header.version) == mpeg1Row;
        const int32_t channels = frame.layout.channels;
        const int32_t sideInfoBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
        return sync.freeFormatBytes + header.paddingBit - 4 - (header.crcPresent == 1 ? 2 : 0) -
               sideInfoBytes;
    }
    return mainDataSizeFor(header.bitrateIndex, header.sampleRateIndex, header.paddingBit, header.crcPresent,
                           frame.layout.channels, header.version);
}

bool loadFrame(InputState& input, int32_t size, uint32_t mainDataBegin)
{
    MainDataReservoir& reservoir = input.reservoir;

    // 1. This frame's main data from the input into the store.
    // Four bytes a read: a 32-bit field is the next four bytes, and it steps
    // the reader (and refills the ring) exactly where four 8-bit reads would.
    int32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        const uint32_t word = readBits(input, 32);
        reservoir.putByte(word >> 24);
        reservoir.putByte(word >> 16);
        reservoir.putByte(word >> 8);
        reservoir.putByte(word);
    }
    for (; i < size; ++i) reservoir.putByte(readBits(input, 8));

    // 2. Resume at a byte boundary: what the last granule left of its byte is
    // never used.
    const int32_t consumed = reservoir.bitsConsumed();
    int32_t end = consumed / 8;
    if (consumed % 8 != 0) {
        end += 1;
        reservoir.getBits(static_cast<uint32_t>(8 - consumed % 8));
    }

    // 3. Bytes between the reader and this frame's main-data start.
    const int64_t discard = static_cast<int64_t>(reservoir.frameStart) - end - mainDataBegin;

    // 4. Keep the counters small; no store address changes.
    if (end > reservoirSize) {
        reservoir.frameStart = wrappingAdd(reservoir.frameStart, -reservoirSize);
        reservoir.rewindBytes(reservoirSize);
    }

    // 5. The next frame's main data begins after this one's.
    reservoir.frameStart = wrappingAdd(reservoir.frameStart, size);

    // 6. Main data that begins before what is still in the store.
    if (discard < 0) return false;

    // 7. Skip the bytes no granule claimed.
    for (int64_t skipped = 0; skipped < discard; ++skipped) reservoir.getBits(8);
    return true;
}

}  // namespace velophon
