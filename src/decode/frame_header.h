// SPDX-License-Identifier: MIT
// The frame header and what is derived from it: channels, coded subbands,
// the joint-stereo bound and the Layer II allocation table; and the stream
// parameters the host asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "decode/layer2_allocation.h"

namespace velophon {

struct DecoderInstance;

// The 20 header bits behind the sync field, each as read.
struct FrameHeader {
    int32_t id = 0;
    int32_t layer = 0;       // 4 minus the layer code: 1, 2, 3, or 4 for the reserved code
    int32_t crcPresent = 0;  // 1 when a CRC word follows the header
    int32_t bitrateIndex = 0;
    int32_t sampleRateIndex = 0;
    int32_t paddingBit = 0;
    int32_t privateBit = 0;
    int32_t mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension = 0;
    int32_t rightsBit = 0;
    int32_t originalBit = 0;
    int32_t emphasis = 0;
    int32_t version = 0;  // derived: 1 (MPEG-1), 2 (MPEG-2), 25 (MPEG-2.5), 0 for the reserved code
};

struct FrameLayout {
    int32_t channels = 0;
    int32_t subbandLimit = 0;  // coded subbands
    int32_t jointBound = 0;    // first subband shared by both channels
    // 3 * version row + sampleRateIndex: the row of the tables chosen by
    // version and rate (scale-factor bands); -1 for the reserved rate.
    int32_t rateTable = 0;
    int32_t granules = 2;  // Layer III granules of 576 samples: 1 at the lower rates
    const AllocTable* allocTable = nullptr;
    int32_t allocTableId = -1;  // -1 while no table was selected since the stream was opened
};

// The fields of the last header that the host may ask for at any time, while
// the decoding thread overwrites the header itself.
struct HeaderView {
    int32_t version = 0;  // 0 before any header
    int32_t layer = 0;
    int32_t bitrateIndex = 0;
    int32_t sampleRateIndex = 0;
    int32_t mode = 0;
};

struct FrameState {
    FrameHeader header;
    FrameLayout layout;
    // HeaderView of the last parsed header, packed one byte a field: version
    // in bits 32..39, then layer, bit-rate index, sampling-rate index, mode.
    std::atomic<uint64_t> publishedHeader{0};
    // Frames skipped because the decoder does not decode their kind (another
    // version, free format, a forbidden or reserved field), since the stream
    // was reset. Written by the decoding thread, read by the host's.
    std::atomic<uint32_t> skippedFrames{0};
    // Fallbacks of jointStereoBound for out-of-range arguments.
    int32_t lastBoundLayer = 2;
    int32_t lastBoundExtension = 1;
};

// Reads the header from the ID bit on (the sync search consumed the sync
// field and the version's high bit, which it kept with the header it found).
void parseFrameHeader(DecoderInstance& instance);
// Sets the header from its 21 bits behind the 11-bit sync field,
// right-aligned: the version's high bit (0 in MPEG-2.5) is bit 20, the ID bit 19.
void setFrameHeaderFields(DecoderInstance& instance, uint32_t fields);
// True when the decoder decodes frames of this header's kind: a bit rate
// from the table, a sampling rate other than the reserved one, layers I..III.
// A free-format header counts once the stream's frame length is known.
bool isDecodableHeader(DecoderInstance& instance, const FrameHeader& header);
// The bit rate of a free-format frame, from the stream's frame length.
int32_t freeFormatKbps(DecoderInstance& instance);
// Computes the layout from the header; called after every parseFrameHeader.
void deriveFrameLayout(DecoderInstance& instance);
// Selects the Layer II table for the header's rate and sampling rate; returns its subband limit.
int32_t selectAllocTable(DecoderInstance& instance);
int32_t jointStereoBound(DecoderInstance& instance, int32_t layer, int32_t modeExtension);

// The length in bytes of a frame with this header; 0 for free format or a
// header that gives no length.
int32_t frameBytesOf(const FrameHeader& header);

int32_t sampleRateHz(DecoderInstance& instance);
// 0 for free format, the forbidden index, the reserved layer and before any header.
int32_t bitrateKbps(DecoderInstance& instance);
int32_t bitrateKbpsOf(int32_t version, int32_t layer, int32_t bitrateIndex);
// Row of the version (1, 2, 25) in the stream tables; MPEG-1's for any other value.

// For the host's thread: the last header's fields as published by the decoder.
HeaderView publishedHeader(DecoderInstance& instance);
// 1 unless the mode is single channel.
int32_t isTwoChannelMode(int32_t mode);

}  // namespace velophon
