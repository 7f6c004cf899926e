// SPDX-License-Identifier: MIT
// Layer III Huffman decoding: codewords from the main-data reservoir by tree
// walk and by table look-up, on random bits skewed towards zeros (long codes
// and escapes), runs of pairs, and whole granules of a real stream.
#include <benchmark/benchmark.h>

#include <random>

#include "decode/layer3_huffman.h"
#include "decode/layer3_huffman_lookup.h"
#include "decode/layer3_scale_factor_bands.h"
#include "layer3_frame_state.h"
#include "support/library_reset.h"

namespace velophon::bench {
namespace {

// Tables of the big-values region that streams use most, and the escape
// tables that high bit rates use (long codes and escape extensions).
constexpr int commonTables[8] = {1, 5, 7, 9, 11, 13, 15, 24};
constexpr int escapeTables[8] = {16, 18, 20, 23, 24, 27, 29, 31};

void codewords(benchmark::State& run, CodewordDecoder decoder, const int (&tables)[8])
{
    restoreLoadState();
    std::mt19937 rng(11);
    MainDataReservoir& reservoir = state.input.reservoir;
    for (int i = 0; i < reservoirSize; ++i) reservoir.putByte(rng() & rng());
    int n = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(decoder(state, huffmanTables[tables[n & 7]]));
        // Stay clear of the store's end: rewind by whole stores.
        if (reservoir.readPos > 2 * reservoirSize) reservoir.rewindBytes(reservoirSize);
        ++n;
    }
}
BENCHMARK_CAPTURE(codewords, tree_walk, decodeCodeword, commonTables);
BENCHMARK_CAPTURE(codewords, look_up, decodeCodewordByLookup, commonTables);
BENCHMARK_CAPTURE(codewords, escape_tree_walk, decodeCodeword, escapeTables);
BENCHMARK_CAPTURE(codewords, escape_look_up, decodeCodewordByLookup, escapeTables);

// Runs of 288 pairs of one escape table from random bits, as a granule's
// big values are decoded: the run form against the tree walk pair by pair.
void pairRuns(benchmark::State& run, bool lookUp)
{
    restoreLoadState();
    std::mt19937 rng(13);
    MainDataReservoir& reservoir = state.input.reservoir;
    for (int i = 0; i < reservoirSize; ++i) reservoir.putByte(rng() & rng());
    int32_t* values = state.decode.layer3.quantized.values;
    int n = 0;
    for (auto _ : run) {
        const HuffmanTable& table = huffmanTables[escapeTables[n & 7]];
        if (lookUp) {
            decodePairsByLookup(state, table, values, 0, 576);
        } else {
            for (int32_t i = 0; i < 576; i += 2) {
                const DecodedValues pair = decodeCodeword(state, table);
                values[i] = pair.x;
                values[i + 1] = pair.y;
            }
        }
        benchmark::DoNotOptimize(values);
        if (reservoir.readPos > 2 * reservoirSize) reservoir.rewindBytes(reservoirSize);
        ++n;
    }
}
BENCHMARK_CAPTURE(pairRuns, tree_walk, false);
BENCHMARK_CAPTURE(pairRuns, look_up, true);

// Reads the scale factors and decodes the spectrum of the last granule of
// channel 1 again, from where its bits began.
void spectrumGranule(benchmark::State& run, CodewordDecoder decoder)
{
    if (!prepareLayer3Granule(run)) return;
    const SideInfo& sideInfo = state.decode.layer3.sideInfo;
    MainDataReservoir& reservoir = state.input.reservoir;
    const uint32_t length = sideInfo.granules[1][1].part23Length;
    const int32_t partStart = reservoir.bitsConsumed() - static_cast<int32_t>(length);
    const ScaleFactorBands& bands = scaleFactorBands[state.decode.frame.header.sampleRateIndex];
    for (auto _ : run) {
        reservoir.rewindBits(static_cast<int32_t>(length));
        readScaleFactors(state, state.decode.layer3.scaleFactors, sideInfo, 1, 1);
        decodeSpectrumWithBands(state, sideInfo, 1, 1, partStart, bands, decoder);
        benchmark::DoNotOptimize(state.decode.layer3.quantized.values);
    }
}
BENCHMARK_CAPTURE(spectrumGranule, tree_walk, decodeCodeword);
BENCHMARK_CAPTURE(spectrumGranule, look_up, decodeCodewordByLookup);

}  // namespace
}  // namespace velophon::bench
