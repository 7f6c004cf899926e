// SPDX-License-Identifier: MIT
// Whole regions decoded with the reservoir's position in registers against
// the same look-up called codeword by codeword: the same spectrum and the same
// reservoir state, from every bit offset and across the store's seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "boundary/library_state.h"
#include "decode/layer3_huffman.h"
#include "decode/layer3_huffman_lookup.h"
#include "decode/layer3_scale_factor_bands.h"
#include "layer3_random_granule.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// The look-up codeword by codeword: a decoder other than
// decodeCodewordByLookup itself takes decodeSpectrumWithBands's generic loop.
DecodedValues perCodeword(DecoderInstance& instance, const HuffmanTable& table)
{
    return decodeCodewordByLookup(instance, table);
}

struct Outcome {
    int32_t values[576];
    int32_t readPos, bitsLeft, bitsRead;
};

TEST(HuffmanRegions, MatchCodewordByCodewordFromAnyPosition)
{
    std::mt19937 random(13);
    static Outcome outcomes[2];
    for (int round = 0; round < 400; ++round) {
        // Dense random bits now and then, zero-heavy bits mostly, so that long
        // codes, escapes and the count-1 region all occur.
        uint8_t bytes[reservoirSize];
        const bool dense = round % 4 == 0;
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(dense ? random() : random() & random() & random());
        SideInfo sideInfo;
        GranuleInfo& g = sideInfo.granules[0][0];
        g = test::randomHuffmanGranule(random);
        const int rate = static_cast<int>(random() % 3);
        // Anywhere in the store, the last rounds just before its end.
        const int32_t startByte = round % 5 == 0 ? reservoirSize - 1 - static_cast<int32_t>(random() % 8)
                                                 : static_cast<int32_t>(random() % reservoirSize);
        const int32_t bitsLeft = static_cast<int32_t>(random() % 9);

        const CodewordDecoder decoders[2] = {perCodeword, decodeCodewordByLookup};
        for (int form = 0; form < 2; ++form) {
            restoreLoadState();
            MainDataReservoir& reservoir = state.input.reservoir;
            std::copy(std::begin(bytes), std::end(bytes), reservoir.store);
            reservoir.writePos = reservoirSize;
            reservoir.readPos = startByte;
            reservoir.bitsLeft = bitsLeft;
            reservoir.bitsRead = 8 * startByte + 8 - bitsLeft;
            decodeSpectrumWithBands(state, sideInfo, 0, 0, reservoir.bitsRead, scaleFactorBands[rate],
                                    decoders[form]);
            std::copy(std::begin(state.decode.layer3.quantized.values),
                      std::end(state.decode.layer3.quantized.values), outcomes[form].values);
            outcomes[form].readPos = reservoir.readPos;
            outcomes[form].bitsLeft = reservoir.bitsLeft;
            outcomes[form].bitsRead = reservoir.bitsRead;
        }
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", start byte " << startByte << ", bits left " << bitsLeft);
        for (int i = 0; i < 576; ++i) ASSERT_EQ(outcomes[1].values[i], outcomes[0].values[i]) << "line " << i;
        ASSERT_EQ(outcomes[1].readPos, outcomes[0].readPos);
        ASSERT_EQ(outcomes[1].bitsLeft, outcomes[0].bitsLeft);
        ASSERT_EQ(outcomes[1].bitsRead, outcomes[0].bitsRead);
    }
}

}  // namespace
}  // namespace velophon
