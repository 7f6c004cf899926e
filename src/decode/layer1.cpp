// SPDX-License-Identifier: MIT
#include "decode/layer1.h"

#include "decode/decoder_instance.h"
#include "decode/scale_factor_table.h"
#include "input/bit_reader.h"

namespace velophon {

void readLayer1Allocation(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    const int32_t bound = layout.jointBound < 32 ? layout.jointBound : 32;
    for (int s = 0; s < bound; ++s) {
        for (int c = 0; c < layout.channels; ++c)
            layer.allocation[c][s] = static_cast<uint8_t>(readBits(instance.input, 4));
    }
    // From the bound on both channels share one allocation.
    for (int s = bound; s < 32; ++s) {
        const auto a = static_cast<uint8_t>(readBits(instance.input, 4));
        for (int c = 0; c < layout.channels; ++c) layer.allocation[c][s] = a;
    }
}

void readLayer1ScaleFactors(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    for (int s = 0; s < 32; ++s) {
        for (int c = 0; c < layout.channels; ++c) {
            // An index is in the stream only where the subband has an allocation; elsewhere 63 is
            // stored without consuming bits. Both channels read their own index even from the
            // joint bound on, where allocation and codes are shared.
            layer.scaleIndex[c][0][s] =
                layer.allocation[c][s] != 0 ? static_cast<uint8_t>(readBits(instance.input, 6)) : 63;
        }
    }
}

void readLayer1Samples(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    const int32_t bound = layout.jointBound < 32 ? layout.jointBound : 32;
    for (int s = 0; s < bound; ++s) {
        for (int c = 0; c < layout.channels; ++c) {
            const int32_t a = layer.allocation[c][s];
            layer.sampleCodes[c][0][s] = a != 0 ? static_cast<int32_t>(readBits(instance.input, a + 1)) : 0;
        }
    }
    for (int s = bound; s < 32; ++s) {
        const int32_t a = layer.allocation[0][s];
        const int32_t code = a != 0 ? static_cast<int32_t>(readBits(instance.input, a + 1)) : 0;
        for (int c = 0; c < layout.channels; ++c) layer.sampleCodes[c][0][s] = code;
    }
}

void dequantiseLayer1(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < 32; ++s) {
            const int32_t a = layer.allocation[c][s];
            if (a == 0) {
                out.values[c][0][s] = 0.0f;
                continue;
            }
            const uint32_t v = static_cast<uint32_t>(layer.sampleCodes[c][0][s]);
            // With a = 3 a code has 4 bits and the factor is 2/15. Code 8 has its top bit set and
            // low bits 0, giving 2/15; code 7 gives 8 x 2/15 less the same amount, which is 0;
            // code 0 gives 2/15 - 16/15 = -14/15.
            const uint32_t top = (v >> a) & 1u;
            const uint32_t low = v & ((1u << a) - 1u);
            const double f = Layer1FactorTable[a];
            float y = static_cast<float>(static_cast<double>(low + 1) * f);
            // A clear top bit is a negative value: move it down by 2^a steps.
            if (top == 0) y = static_cast<float>(static_cast<double>(y) - static_cast<double>(1u << a) * f);
            out.values[c][0][s] = y;
        }
    }
}

void scaleLayer1(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < 32; ++s) {
            const double factor = ScaleFactorTable[layer.scaleIndex[c][0][s] & 63];
            // Scales in place, so it must run once, and only once, after each dequantiseLayer1.
            out.values[c][0][s] = static_cast<float>(static_cast<double>(out.values[c][0][s]) * factor);
        }
    }
}

}  // namespace velophon
