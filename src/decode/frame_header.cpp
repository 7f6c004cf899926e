// SPDX-License-Identifier: MIT
#include "decode/frame_header.h"

#include "decode/decoder_instance.h"
#include "decode/stream_tables.h"
#include "input/bit_reader.h"

namespace velophon {

namespace {

constexpr int32_t twoChannelByMode[4] = {1, 1, 1, 0};

// By layer 1..3 and modeExtension. The Layer III row is looked up but not used.
constexpr int32_t jointBoundTable[3][4] = {{4, 8, 12, 16}, {4, 8, 12, 16}, {0, 4, 8, 16}};

// The single Layer II allocation table of the lower sampling rates.
constexpr int32_t lowerRateAllocTable = 4;

}  // namespace

void parseFrameHeader(DecoderInstance& instance)
{
    setFrameHeaderFields(instance,
                         (instance.input.sync.header >> 20 & 1) << 20 | readBits(instance.input, 20));
}

void setFrameHeaderFields(DecoderInstance& instance, uint32_t fields)
{
    FrameHeader& header = instance.decode.frame.header;
    const auto field = [fields](int32_t shift, uint32_t mask) {
        return static_cast<int32_t>(fields >> shift & mask);
    };
    header.id = field(19, 1);
    constexpr int32_t versions[4] = {25, 0, 2, 1};  // by the two version bits
    header.version = versions[field(19, 3)];
    header.layer = 4 - field(17, 3);
    header.crcPresent = field(16, 1) == 0 ? 1 : 0;
    header.bitrateIndex = field(12, 15);
    header.sampleRateIndex = field(10, 3);
    header.paddingBit = field(9, 1);
    header.privateBit = field(8, 1);
    header.mode = field(6, 3);
    header.modeExtension = field(4, 3);
    header.rightsBit = field(3, 1);
    header.originalBit = field(2, 1);
    header.emphasis = field(0, 3);
    const uint64_t packed =
        static_cast<uint64_t>(header.version) << 32 | static_cast<uint64_t>(header.layer) << 24 |
        static_cast<uint32_t>(header.bitrateIndex) << 16 |
        static_cast<uint32_t>(header.sampleRateIndex) << 8 | static_cast<uint32_t>(header.mode);
    instance.decode.frame.publishedHeader.store(packed, std::memory_order_relaxed);
}

bool isDecodableHeader(DecoderInstance& instance, const FrameHeader& header)
{
    const bool rateKnown = header.bitrateIndex != 0 || instance.input.sync.freeFormatBytes > 0;
    return header.version != 0 && header.layer >= 1 && header.layer <= 3 && rateKnown &&
           header.bitrateIndex != 15 && header.sampleRateIndex != 3;
}

int32_t freeFormatKbps(DecoderInstance& instance)
{
    const FrameHeader& header = instance.decode.frame.header;
    const int64_t bytes = instance.input.sync.freeFormatBytes;
    const int64_t rateHz = streamSampleRatesHz[versionRow(header.version)][header.sampleRateIndex & 3];
    // The inverse of the frame length formula: Layer I counts 4-byte slots of
    // 384 samples, the other layers bytes of 1152 (576) samples.
    const int64_t samples = header.layer == 1 ? 384 : header.layer == 3 && header.version != 1 ? 576 : 1152;
    return static_cast<int32_t>(bytes * 8 * rateHz / samples / 1000);
}

HeaderView publishedHeader(DecoderInstance& instance)
{
    const uint64_t packed = instance.decode.frame.publishedHeader.load(std::memory_order_relaxed);
    return HeaderView{static_cast<int32_t>(packed >> 32 & 0xFF), static_cast<int32_t>(packed >> 24 & 0xFF),
                      static_cast<int32_t>(packed >> 16 & 0xFF), static_cast<int32_t>(packed >> 8 & 0xFF),
                      static_cast<int32_t>(packed & 0xFF)};
}

void deriveFrameLayout(DecoderInstance& instance)
{
    const FrameHeader& header = instance.decode.frame.header;
    FrameLayout& layout = instance.decode.frame.layout;
    layout.channels = header.mode == 3 ? 1 : 2;
    layout.rateTable =
        header.sampleRateIndex == 3 ? -1 : 3 * versionRow(header.version) + header.sampleRateIndex;
    layout.granules = header.version == 1 ? 2 : 1;
    layout.subbandLimit = header.layer == 2 ? selectAllocTable(instance) : 32;
    layout.jointBound = header.mode == 1 ? jointStereoBound(instance, header.layer, header.modeExtension)
                                         : layout.subbandLimit;
}

int32_t selectAllocTable(DecoderInstance& instance)
{
    const FrameHeader& header = instance.decode.frame.header;
    FrameLayout& layout = instance.decode.frame.layout;
    if (versionRow(header.version) != mpeg1Row) {
        layout.allocTableId = lowerRateAllocTable;
        layout.allocTable = &layer2AllocTables[lowerRateAllocTable];
        return layer2AllocTables[lowerRateAllocTable].subbandLimit;
    }
    int32_t rate = header.bitrateIndex == 0 ? freeFormatKbps(instance)
                                            : streamBitratesKbps[mpeg1Row][1][header.bitrateIndex & 15];
    if (layout.channels == 2) rate /= 2;  // per channel
    const int32_t khz = streamSampleRatesHz[mpeg1Row][header.sampleRateIndex & 3] / 1000;
    int32_t id;
    if ((khz == 48 && rate >= 56) || (rate >= 56 && rate <= 80)) {
        id = 0;
    } else if (khz != 48 && rate >= 96) {
        id = 1;
    } else if (khz != 32 && rate <= 48) {
        id = 2;
    } else {
        id = 3;
    }
    layout.allocTableId = id;
    layout.allocTable = &layer2AllocTables[id];
    return layer2AllocTables[id].subbandLimit;
}

int32_t jointStereoBound(DecoderInstance& instance, int32_t layer, int32_t modeExtension)
{
    FrameState& frame = instance.decode.frame;
    if (layer < 1 || layer > 3) layer = frame.lastBoundLayer;
    frame.lastBoundLayer = layer;
    if (modeExtension < 0 || modeExtension > 3) modeExtension = frame.lastBoundExtension;
    frame.lastBoundExtension = modeExtension;
    return jointBoundTable[layer - 1][modeExtension];
}

int32_t frameBytesOf(const FrameHeader& header)
{
    if (header.layer < 1 || header.layer > 3) return 0;
    const int32_t row = versionRow(header.version);
    return frameBytesFor(row, header.layer, bitrateKbpsOf(header.version, header.layer, header.bitrateIndex),
                         streamSampleRatesHz[row][header.sampleRateIndex & 3], header.paddingBit);
}

int32_t isTwoChannelMode(int32_t mode)
{
    return twoChannelByMode[mode & 3];
}

int32_t sampleRateHz(DecoderInstance& instance)
{
    const FrameHeader& header = instance.decode.frame.header;
    return streamSampleRatesHz[versionRow(header.version)][header.sampleRateIndex & 3];
}

int32_t bitrateKbps(DecoderInstance& instance)
{
    const FrameHeader& header = instance.decode.frame.header;
    return bitrateKbpsOf(header.version, header.layer, header.bitrateIndex);
}

int32_t bitrateKbpsOf(int32_t version, int32_t layer, int32_t bitrateIndex)
{
    if (layer < 1 || layer > 3) return 0;
    return streamBitratesKbps[versionRow(version)][layer - 1][bitrateIndex & 15];
}

}  // namespace velophon
