// SPDX-License-Identifier: MIT
#include "decode/layer3_huffman.h"

#include "decode/decoder_instance.h"
#include "decode/layer3_huffman_lookup.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

namespace {

constexpr int32_t maxCodewordBits = 32;
constexpr int32_t spectrumLength = 576;

// Walks the tree one bit at a time; false when no leaf is reached within 32 bits.
bool walkTree(DecoderInstance& instance, const HuffmanTable& table, int32_t& value)
{
    MainDataReservoir& reservoir = instance.input.reservoir;
    int32_t at = 0;
    for (int32_t bitsTaken = 0;; ++bitsTaken) {
        if (table.tree[at][0] == 0) {
            value = table.tree[at][1];
            return true;
        }
        if (bitsTaken == maxCodewordBits) return false;
        at = huffmanChild(table, at, reservoir.getBit());
    }
}

int32_t applySign(DecoderInstance& instance, int32_t magnitude)
{
    if (magnitude != 0 && instance.input.reservoir.getBit() == 1) return -magnitude;
    return magnitude;
}

// Escape extension of the largest value, then the sign.
int32_t finishPairValue(DecoderInstance& instance, const HuffmanTable& table, int32_t value, int32_t largest)
{
    if (table.linbits > 0 && value == largest) {
        value += static_cast<int32_t>(instance.input.reservoir.getBits(static_cast<uint32_t>(table.linbits)));
    }
    return applySign(instance, value);
}

}  // namespace

DecodedValues finishCodeword(DecoderInstance& instance, const HuffmanTable& table, bool found, int32_t value)
{
    DecodedValues out;
    int32_t x = value >> 4;
    int32_t y = value & 15;
    if (!found) {
        // Cannot happen with complete trees; kept as the concealment value.
        x = 2 * (table.xLength - 1);
        y = 2 * (table.yLength - 1);
    }

    if (table.number >= quadTableA) {
        out.v = applySign(instance, (y >> 3) & 1);
        out.w = applySign(instance, (y >> 2) & 1);
        out.x = applySign(instance, (y >> 1) & 1);
        out.y = applySign(instance, y & 1);
        return out;
    }
    out.x = finishPairValue(instance, table, x, table.xLength - 1);
    out.y = finishPairValue(instance, table, y, table.yLength - 1);
    return out;
}

DecodedValues decodeCodeword(DecoderInstance& instance, const HuffmanTable& table)
{
    if (table.treeLength == 0) return DecodedValues{};
    int32_t value = 0;
    const bool found = walkTree(instance, table, value);
    return finishCodeword(instance, table, found, value);
}

void decodeSpectrumWithBands(DecoderInstance& instance, const SideInfo& sideInfo, int channel, int granule,
                             int32_t partStart, const ScaleFactorBands& bands, CodewordDecoder decoder)
{
    ensurePowerTables(instance.decode.layer3.dequant.power);

    const GranuleInfo& info = sideInfo.granules[channel][granule];
    MainDataReservoir& reservoir = instance.input.reservoir;
    int32_t* values = instance.decode.layer3.quantized.values;

    // Region boundaries, in value positions.
    // Short blocks: region 1 from short band 3 (line 36, but 72 at 8 kHz).
    int32_t region1Start = 3 * bands.shortBound[3];
    int32_t region2Start = spectrumLength;
    if (!isShortGranule(info)) {
        const uint32_t region1Index = info.region0Count + 1;
        uint32_t region2Index = info.region0Count + info.region1Count + 2;
        if (region2Index > 22) region2Index = 22;  // past the last band: no region 2
        region1Start = bands.longBound[region1Index <= 22 ? region1Index : 22];
        region2Start = bands.longBound[region2Index];
    }

    // Big values: pairs. Values beyond the spectrum are still read, to keep
    // the bit accounting, but not stored.
    int32_t i = 0;
    const int32_t bigValuesEnd = 2 * static_cast<int32_t>(info.bigValues);
    const uint32_t partEnd = static_cast<uint32_t>(partStart) + info.part23Length;
    const HuffmanTable& quadTable = huffmanTables[quadTableA + (info.count1TableSelect & 1)];
    if (decoder == decodeCodewordByLookup) {
        // The look-up form region by region, the reservoir's position held in
        // registers across each run of codewords.
        const int32_t regionEnds[3] = {
            region1Start, region2Start > region1Start ? region2Start : region1Start, bigValuesEnd};
        for (int32_t region = 0; region < 3; ++region) {
            const int32_t end = regionEnds[region] < bigValuesEnd ? regionEnds[region] : bigValuesEnd;
            if (i >= end) continue;
            decodePairsByLookup(instance, huffmanTables[info.tableSelect[region] & 31], values, i, end);
            i += (end - i + 1) / 2 * 2;
        }
        i = decodeQuadsByLookup(instance, quadTable, values, i, partEnd);
    } else {
        for (; i < bigValuesEnd; i += 2) {
            const uint32_t table = i < region1Start   ? info.tableSelect[0]
                                   : i < region2Start ? info.tableSelect[1]
                                                      : info.tableSelect[2];
            const DecodedValues pair = decoder(instance, huffmanTables[table & 31]);
            if (i < spectrumLength) {
                values[i] = pair.x;
                values[i + 1] = pair.y;
            }
        }

        // Count-1 region: quadruples for as long as any bit of the granule is left.
        while (static_cast<uint32_t>(reservoir.bitsConsumed()) < partEnd && i < spectrumLength) {
            const DecodedValues quad = decoder(instance, quadTable);
            const int32_t decoded[4] = {quad.v, quad.w, quad.x, quad.y};
            for (int32_t k = 0; k < 4; ++k) {
                if (i + k < spectrumLength) values[i + k] = decoded[k];
            }
            i += 4;
        }
    }

    // Overrun: the last four values are dropped and the excess bits returned.
    const uint32_t consumed = static_cast<uint32_t>(reservoir.bitsConsumed());
    if (consumed > partEnd) {
        i = i >= 4 ? i - 4 : 0;
        reservoir.rewindBits(static_cast<int32_t>(consumed - partEnd));
    }
    // Underrun: the unused bits are skipped.
    if (consumed < partEnd) reservoir.getBits(partEnd - consumed);

    for (; i < spectrumLength; ++i) values[i] = 0;
}

void decodeSpectrum(DecoderInstance& instance, const SideInfo& sideInfo, int channel, int granule,
                    int32_t partStart)
{
    // The reserved rate index 3 never gets here (such frames are skipped);
    // should it, the 44.1 kHz row is used rather than a row outside the table.
    const int32_t rateTable = instance.decode.frame.layout.rateTable;
    decodeSpectrumWithBands(instance, sideInfo, channel, granule, partStart,
                            scaleFactorBands[rateTable >= 0 && rateTable < rateTables ? rateTable : 0],
                            instance.decode.layer3.codewordDecoder);
}

}  // namespace velophon
