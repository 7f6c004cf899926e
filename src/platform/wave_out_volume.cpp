// SPDX-License-Identifier: MIT
// Software volume: scaling of 8, 16, 24-bit and float samples, and the
// volume remembered per device index.
#include "platform/wave_out_volume.h"

#include <algorithm>
#include <cstring>

namespace velophon::platform {

namespace {

constexpr size_t volumeSlots = 16;

// Zero at start, which means silence, until forgetRememberedVolumes stores unityVolume in each
// slot.
std::atomic<DWORD> deviceVolume[volumeSlots];

int16_t scaleSample16(int16_t sample, DWORD volume)
{
    // The product fits 32 bits even at the extreme, -32768 * 65535 = -2147450880. Division
    // truncates toward zero: 1000 at gain 0x8000 gives 500.
    return static_cast<int16_t>(static_cast<int32_t>(sample) * static_cast<int32_t>(volume) / 0xFFFF);
}

uint8_t scaleSample8(uint8_t sample, DWORD volume)
{
    // 8-bit samples are unsigned with silence at 128, so that offset comes off before scaling and
    // goes back after: 228 at gain 0x8000 becomes 100, then 50, then 178.
    return static_cast<uint8_t>((static_cast<int32_t>(sample) - 128) * static_cast<int32_t>(volume) / 0xFFFF +
                                128);
}

}  // namespace

// Each sample is read whole before its result goes to the same offset, so scaling in place works.
void applyVolume(const WAVEFORMATEX& format, DWORD volume, const uint8_t* in, uint8_t* out, size_t bytes,
                 size_t startByte)
{
    const DWORD left = volume & 0xFFFF;
    const DWORD right = format.nChannels == 2 ? volume >> 16 : left;
    const size_t sampleBytes = format.wBitsPerSample / 8;
    for (size_t i = 0; i + sampleBytes <= bytes; i += sampleBytes) {
        // Counted from the start of the buffer, not of this piece: in 16-bit stereo with startByte
        // 6, the first sample is number 3, a right one.
        bool isRight = format.nChannels == 2 && ((startByte + i) / sampleBytes) % 2 == 1;
        DWORD gain = isRight ? right : left;
        if (sampleBytes == 2) {
            int16_t sample;
            std::memcpy(&sample, in + i, 2);
            sample = scaleSample16(sample, gain);
            std::memcpy(out + i, &sample, 2);
        } else if (sampleBytes == 3) {
            // Little-endian 24-bit, sign-extended from its top byte.
            const uint32_t bits = in[i] | in[i + 1] << 8 | static_cast<uint32_t>(in[i + 2]) << 16;
            const int32_t sample = static_cast<int32_t>(bits << 8) >> 8;
            // A 24-bit sample times a 16-bit gain overflows 32 bits, hence the 64-bit product.
            const int32_t scaled =
                static_cast<int32_t>(static_cast<int64_t>(sample) * static_cast<int64_t>(gain) / 0xFFFF);
            out[i] = static_cast<uint8_t>(scaled);
            out[i + 1] = static_cast<uint8_t>(scaled >> 8);
            out[i + 2] = static_cast<uint8_t>(scaled >> 16);
        } else if (sampleBytes == 4) {
            float sample;
            std::memcpy(&sample, in + i, 4);
            sample = gain == 0xFFFF ? sample : sample * (static_cast<float>(gain) / 65535.0f);
            std::memcpy(out + i, &sample, 4);
        } else {
            out[i] = scaleSample8(in[i], gain);
        }
    }
    // A trailing odd byte of a damaged length passes unchanged.
    for (size_t i = bytes - bytes % sampleBytes; i < bytes; ++i) out[i] = in[i];
}

std::atomic<DWORD>& rememberedVolume(UINT deviceIndex)
{
    // Indexes from 15 up share the last slot, so setting 40 also changes 15.
    return deviceVolume[std::min<size_t>(deviceIndex, volumeSlots - 1)];
}

void forgetRememberedVolumes()
{
    for (auto& volume : deviceVolume) volume.store(unityVolume, std::memory_order_relaxed);
}

}  // namespace velophon::platform
