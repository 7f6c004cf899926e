// SPDX-License-Identifier: MIT
#include "synthesis/first_frame_tag.h"

#include <algorithm>

#include "decode/decoder_instance.h"
#include "decode/layer3_side_info.h"
#include "input/input_ring.h"

namespace velophon {

namespace {

// Collects the opening bytes of a frame into one flat buffer for readInfoTag. noteFrameStart must
// run while the reader stands just behind the header and CRC; captureFrameStart then copies the
// bytes up to the end of the side information while the ring still holds them. readFrameTag
// appends main data from the reservoir, and where no copy was made it rebuilds the header from the
// parsed fields instead.
int32_t sideInfoBytes(DecoderInstance& instance)
{
    const bool oneChannel = instance.decode.frame.layout.channels == 1;
    if (instance.decode.frame.header.id == 1) return oneChannel ? 17 : 32;
    return oneChannel ? 9 : 17;
}

// The first byte of a word is its highest: position 6 lies in word 1 and is shifted down by 24 -
// 16 = 8.
uint8_t ringByte(DecoderInstance& instance, int32_t position)
{
    return static_cast<uint8_t>(loadWord(instance.input.ring, position / 4) >> (24 - 8 * (position % 4)));
}

// The four header bytes as the fields were read.
void rebuildHeader(DecoderInstance& instance, uint8_t* out)
{
    const FrameHeader& h = instance.decode.frame.header;
    // Two fields are inverted in the stream: layer 3 goes back as 4 - 3 = 1, and the protection
    // bit is 0 when a CRC is present. Version 25 has the lowest of the twelve sync bits clear.
    const uint32_t word = (h.version == 25 ? 0xFFEu : 0xFFFu) << 20 | uint32_t(h.id & 1) << 19 |
                          uint32_t((4 - h.layer) & 3) << 17 | uint32_t(h.crcPresent == 1 ? 0 : 1) << 16 |
                          uint32_t(h.bitrateIndex & 15) << 12 | uint32_t(h.sampleRateIndex & 3) << 10 |
                          uint32_t(h.paddingBit & 1) << 9 | uint32_t(h.privateBit & 1) << 8 |
                          uint32_t(h.mode & 3) << 6 | uint32_t(h.modeExtension & 3) << 4 |
                          uint32_t(h.rightsBit & 1) << 3 | uint32_t(h.originalBit & 1) << 2 |
                          uint32_t(h.emphasis & 3);
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(word >> (24 - 8 * k));
}

}  // namespace

FrameStartBytes noteFrameStart(DecoderInstance& instance)
{
    FrameStartBytes start;
    // Counted as if there were no CRC: 4 + 32 = 36 for two channels with id 1. Code that needs
    // real positions adds the CRC's 2 bytes itself.
    start.sideInfoEnd = 4 + sideInfoBytes(instance);
    const BitReader& reader = instance.input.reader;
    const InputRing& ring = instance.input.ring;
    const int32_t crcBytes = instance.decode.frame.header.crcPresent == 1 ? 2 : 0;
    // Word 5, bit 16 is byte 22; with a CRC the frame then began at 22 - 4 - 2 = 16, and 32 bytes
    // of side information end at 22 + 36 - 4 = 54.
    const int32_t at = reader.wordIndex * 4 + reader.bitOffset / 8;
    const int32_t frameStart = at - 4 - crcBytes;
    const int32_t end = at + start.sideInfoEnd - 4;
    start.wordIndex = reader.wordIndex;
    // The ring holds the chunk of the reader's word until the reader steps
    // onto the ring's last word, when the next chunk is read into it.
    if (reader.wordIndex < ring.validWords - 1 && frameStart >= 0 && end <= ring.validWords * 4) {
        start.ringStart = frameStart;
    }
    return start;
}

void captureFrameStart(DecoderInstance& instance, FrameStartBytes& start)
{
    // A non-zero count means the bytes were already taken, so repeated calls are harmless.
    if (start.ringStart < 0 || start.count != 0) return;
    // Still the same chunk: the reader has not stepped past its last word since.
    const int32_t now = instance.input.reader.wordIndex;
    // An index below the noted one shows that the reader has wrapped round into a newer chunk.
    if (now < start.wordIndex || now >= instance.input.ring.validWords - 1) return;
    const int32_t crcBytes = instance.decode.frame.header.crcPresent == 1 ? 2 : 0;
    const int32_t end = start.ringStart + start.sideInfoEnd + crcBytes;
    for (int32_t p = start.ringStart; p < end; ++p) start.bytes[start.count++] = ringByte(instance, p);
}

// True is only a hint: a frame whose granules carry no main data for another reason passes as
// well.
bool mayBeJoinedInfoFrame(const SideInfo& sideInfo, int32_t channels)
{
    for (int32_t channel = 0; channel < channels; ++channel) {
        for (const GranuleInfo& granule : sideInfo.granules[channel])
            if (granule.part23Length != 0) return false;
    }
    return true;
}

InfoTag readFrameTag(DecoderInstance& instance, FrameStartBytes start, int32_t storedFrom,
                     int32_t mainDataBytes)
{
    captureFrameStart(instance, start);
    // Enough for the encoder tag behind a Xing header with all its fields.
    uint8_t frame[256] = {};
    const int32_t crcBytes = instance.decode.frame.header.crcPresent == 1 ? 2 : 0;
    int32_t count = start.count;
    if (count != 0) {
        std::copy(start.bytes, start.bytes + count, frame);
    } else {
        rebuildHeader(instance, frame);
        if (crcBytes != 0) {
            frame[4] = static_cast<uint8_t>(instance.input.sync.crcWord >> 8);
            frame[5] = static_cast<uint8_t>(instance.input.sync.crcWord);
        }
        // The side information is counted but stays zero from the buffer's initialisation, which
        // keeps the main data at its usual offset.
        count = start.sideInfoEnd + crcBytes;
    }
    const MainDataReservoir& reservoir = instance.input.reservoir;
    // With 38 bytes in place at most 218 more fit; a negative length takes none.
    const int32_t take = std::clamp<int32_t>(mainDataBytes, 0, static_cast<int32_t>(sizeof frame) - count);
    for (int32_t k = 0; k < take; ++k) {
        // The reservoir is circular: the mask wraps an index past its end back to the start, which
        // needs reservoirSize to be a power of two.
        frame[count + k] =
            reservoir
                .store[(static_cast<uint32_t>(storedFrom) + static_cast<uint32_t>(k)) & (reservoirSize - 1)];
    }
    return readInfoTag(frame, static_cast<size_t>(count + take), static_cast<size_t>(start.sideInfoEnd));
}

}  // namespace velophon
