// SPDX-License-Identifier: MIT
// A pipe of the player's own between the library's file commands and the
// output: the library writes the WAVE header and every decoded block into
// it, and the player takes the bytes back at once, to keep the part the user
// asked for (--start, --length) and to write the output itself (a WAVE
// header whose sizes say "unknown" on a pipe, its own check of every write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velophon::player {

class PcmTap {
public:
    PcmTap() = default;
    ~PcmTap();
    PcmTap(const PcmTap&) = delete;
    PcmTap& operator=(const PcmTap&) = delete;

    // False (with errno) when no pipe could be made.
    bool open();
    // The descriptor to give the library's file commands.
    int input() const { return write_; }
    // Everything the library wrote since the last take, in the tap's own
    // buffer: valid until the next take.
    std::string_view take();

private:
    int read_ = -1;
    int write_ = -1;
    // As large as the pipe, allocated once: a decode takes a block per call.
    std::unique_ptr<char[]> buffer_;
};

// Where a WAVE header's fields are: the block size of one sample frame, and
// the offsets of the RIFF and data sizes. False when the bytes are no
// header of the kind the library writes.
struct WaveLayout {
    size_t blockAlign = 0;
    size_t riffSizeOffset = 4;
    size_t dataSizeOffset = 0;
    size_t factCountOffset = 0;  // the fact chunk's sample frames (24-bit and float files), 0 without one
    size_t headerBytes = 0;
};
bool readWaveLayout(const std::string& header, WaveLayout& layout);

// Writes a little-endian 32-bit value into bytes at offset.
void putLittle32(std::string& bytes, size_t offset, uint32_t value);

}  // namespace velophon::player
