// SPDX-License-Identifier: MIT
#include "decode/layer3_scale_factors.h"

#include "decode/decoder_instance.h"
#include "decode/layer3_scale_factor_partitions.h"

namespace velophon {

const ScaleFactorLength scaleFactorLengths[16] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
    {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3},
};

namespace {

// Long bands of the four scfsi groups: group i covers bands [start[i], start[i + 1]).
constexpr int longGroupStart[5] = {0, 6, 11, 16, 21};

// Each call advances the reservoir, so callers must ask for factors in exactly the order they are
// stored. readScaleFactors also passes length 0 here.
int32_t readFactor(DecoderInstance& instance, uint32_t length)
{
    return static_cast<int32_t>(instance.input.reservoir.getBits(length));
}

// Short bands first..last - 1, band by band and windows 0, 1, 2 within a band.
void readShortBands(DecoderInstance& instance, ScaleFactors& factors, int first, int last, uint32_t length)
{
    for (int band = first; band < last; ++band) {
        for (auto& window : factors.shortFactors) window[band] = readFactor(instance, length);
    }
}

// The partition case and the bits of each partition's factors, from
// scalefacCompress; sets preflag.
struct PartitionLengths {
    int32_t partitionCase;
    // Bits per factor in each partition; at 0 the partition's factors read nothing from the
    // reservoir and become 0.
    uint32_t slen[4];
    bool preflag;
};

// Splits compress into ranges and unpacks each range's offset as mixed-radix digits, one digit per
// partition. The caller masks compress to 0..511, which keeps every length at 4 or below for the
// left form and 5 or below for the right.
PartitionLengths partitionLengthsOf(uint32_t compress, bool intensityRight)
{
    if (!intensityRight) {
        if (compress < 400) {
            // For example, compress 137 gives 137 >> 4 = 8, hence 1 and 3, and 137 & 15 = 9, hence
            // 2 and 1: lengths {1, 3, 2, 1}.
            return {0, {(compress >> 4) / 5, (compress >> 4) % 5, (compress & 15) >> 2, compress & 3}, false};
        }
        if (compress < 500) {
            const uint32_t y = compress - 400;
            // Compress 450 leaves y = 50, and 50 >> 2 = 12 splits into 2 and 2 with 50 & 3 = 2:
            // lengths {2, 2, 2, 0}.
            return {1, {(y >> 2) / 5, (y >> 2) % 5, y & 3, 0}, false};
        }
        const uint32_t y = (compress - 500) % 12;  // 9 bits reach 511: 500..511
        // The only range that turns preflag on; 511 gives y = 11 and lengths {3, 2, 0, 0}.
        return {2, {y / 3, y % 3, 0, 0}, true};
    }
    // The dropped low bit is not lost: readLowerRateScaleFactors stores it as intensityScale. What
    // remains is 0..255.
    const uint32_t z = compress >> 1;
    // z = 100 gives 100 / 36 = 2, 28 / 6 = 4 and 100 % 6 = 4: lengths {2, 4, 4, 0}.
    if (z < 180) return {3, {z / 36, (z % 36) / 6, z % 6, 0}, false};
    if (z < 244) {
        const uint32_t y = z - 180;
        return {4, {y >> 4, (y & 15) >> 2, y & 3, 0}, false};
    }
    const uint32_t y = z - 244;  // 244..255
    return {5, {y / 3, y % 3, 0, 0}, false};
}

}  // namespace

void readLowerRateScaleFactors(DecoderInstance& instance, ScaleFactors& factors, GranuleInfo& info,
                               bool intensityRight)
{
    const PartitionLengths lengths = partitionLengthsOf(info.scalefacCompress & 511, intensityRight);
    info.preflag = lengths.preflag ? 1 : 0;
    factors.intensityScale = static_cast<int32_t>(info.scalefacCompress & 1);

    const bool shortGranule = isShortGranule(info);
    const bool mixed = shortGranule && info.mixedBlock == 1;
    const int32_t kind = !shortGranule ? longBlockPartitions
                         : mixed       ? mixedBlockPartitions
                                       : shortBlockPartitions;
    const uint8_t* counts = scaleFactorPartitions[lengths.partitionCase][kind];
    // Long bands first (all 21, or a mixed block's 6), then short bands from
    // band 0 (3 in a mixed block), three windows a band.
    const int32_t longCount = !shortGranule ? 21 : mixed ? 6 : 0;
    // Runs on across the partitions, because a partition boundary need not fall where long bands
    // end or a new short band begins.
    int32_t slot = 0;
    const int32_t shortStart = mixed ? 3 : 0;
    for (int32_t partition = 0; partition < 4; ++partition) {
        const uint32_t bits = lengths.slen[partition];
        // The largest value the length can hold: 3 bits give 7. With 0 bits it is 0, equal to the
        // factor stored, so such a band carries the not-intensity-coded mark.
        const int32_t illegal = static_cast<int32_t>((1u << bits) - 1);
        for (int32_t k = 0; k < counts[partition]; ++k, ++slot) {
            const int32_t value = bits == 0 ? 0 : readFactor(instance, bits);
            if (slot < longCount) {
                factors.longFactors[slot] = value;
                factors.longIllegal[slot] = illegal;
            } else {
                // Three consecutive slots fill one band's windows. In a mixed block, slot 10 is
                // short slot 4, which lands in band 3 + 4 / 3 = 4, window 4 % 3 = 1.
                const int32_t shortSlot = slot - longCount;
                const int32_t band = shortStart + shortSlot / 3;
                factors.shortFactors[shortSlot % 3][band] = value;
                factors.shortIllegal[shortSlot % 3][band] = illegal;
            }
        }
    }
    // These bands have no transmitted factor, and the structure carries values over between
    // granules, so they are zeroed explicitly.
    if (!shortGranule) {
        factors.longFactors[21] = 0;
        factors.longFactors[22] = 0;
    } else {
        for (auto& window : factors.shortFactors) window[12] = 0;
    }
}

void readScaleFactors(DecoderInstance& instance, ScaleFactors (&factors)[2], const SideInfo& sideInfo,
                      int granule, int channel)
{
    const GranuleInfo& info = sideInfo.granules[channel][granule];
    const ScaleFactorLength length = scaleFactorLengths[info.scalefacCompress & 15];
    ScaleFactors& own = factors[channel];

    if (isShortGranule(info)) {
        if (info.mixedBlock == 1) {
            // A mixed block here has 8 long bands, not the 6 of the lower rates, before its short
            // bands start at 3.
            for (int band = 0; band < 8; ++band) own.longFactors[band] = readFactor(instance, length.slen1);
            readShortBands(instance, own, 3, 6, length.slen1);
        } else {
            readShortBands(instance, own, 0, 6, length.slen1);
        }
        // Bands 6..11 take the second length in mixed and pure short blocks alike.
        readShortBands(instance, own, 6, 12, length.slen2);
        for (auto& window : own.shortFactors) window[12] = 0;
        return;
    }

    // Long, start and stop blocks, and window switching with block type 0.
    for (int group = 0; group < 4; ++group) {
        // Skipping consumes no bits and leaves granule 0's values in place. Granule 0 ignores the
        // flags and reads all four groups, so it must be read first.
        if (granule != 0 && sideInfo.scfsi[channel][group] != 0) continue;
        // Groups 0 and 1 (bands 0..10) use slen1, groups 2 and 3 (bands 11..20) slen2.
        const uint32_t bits = group < 2 ? length.slen1 : length.slen2;
        for (int band = longGroupStart[group]; band < longGroupStart[group + 1]; ++band) {
            own.longFactors[band] = readFactor(instance, bits);
        }
    }
    own.longFactors[22] = 0;
}

}  // namespace velophon
