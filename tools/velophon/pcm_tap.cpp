// SPDX-License-Identifier: MIT
#include "pcm_tap.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velophon::player {

namespace {

// The largest block the library writes at once (eight frames of 1152
// samples in two channels of 32 bits) must fit the pipe, or its write would
// wait for a read that comes only after it.
constexpr int pipeBytes = 1 << 20;

// Going through uint8_t keeps a byte of 0x80 or more from being sign-extended into the higher
// bits. The caller must ensure that offset + 4 lies within bytes.
uint32_t little32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

}  // namespace

PcmTap::~PcmTap()
{
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

bool PcmTap::open()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read_ = ends[0];
    write_ = ends[1];
    // The kernel may grant less than was asked for; a quarter, 262144 bytes, still holds the
    // largest block of 8 * 1152 * 2 * 4 = 73728. On failure both ends stay open until the
    // destructor closes them.
    if (fcntl(write_, F_SETPIPE_SZ, pipeBytes) < pipeBytes / 4) {
        errno = ENOBUFS;
        return false;
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(pipeBytes);
    return true;
}

std::string_view PcmTap::take()
{
    int pending = 0;
    // Asking for the pending count first keeps the read from blocking on an empty pipe, since this
    // object holds the write end open and no end of file would come.
    if (ioctl(read_, FIONREAD, &pending) != 0 || pending <= 0) return {};
    const size_t wanted = std::min(static_cast<size_t>(pending), static_cast<size_t>(pipeBytes));
    size_t got = 0;
    while (got < wanted) {
        ssize_t n = ::read(read_, buffer_.get() + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return {buffer_.get(), got};
}

bool readWaveLayout(const std::string& header, WaveLayout& layout)
{
    if (header.size() < 44 || header.compare(0, 4, "RIFF") != 0 || header.compare(8, 4, "WAVE") != 0)
        return false;
    // The chunks after "WAVE": "fmt " with the block size, then "data".
    size_t at = 12;
    while (at + 8 <= header.size()) {
        const uint32_t size = little32(header, at + 4);
        if (header.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 8 + 16 <= header.size()) {
            // The block size is 12 bytes into the chunk's data, so 20 from its start.
            layout.blockAlign = static_cast<uint8_t>(header[at + 20]) | static_cast<uint8_t>(header[at + 21])
                                                                            << 8;
        } else if (header.compare(at, 4, "fact") == 0 && size >= 4) {
            layout.factCountOffset = at + 8;
        } else if (header.compare(at, 4, "data") == 0) {
            layout.dataSizeOffset = at + 4;
            layout.headerBytes = at + 8;
            // With a fresh layout, a data chunk before any "fmt " leaves blockAlign 0 and is
            // refused.
            return layout.blockAlign > 0;
        }
        // Chunks are padded to even length: a 16-byte "fmt " at 12 leads to 36.
        at += 8 + size + (size & 1);
    }
    return false;
}

void putLittle32(std::string& bytes, size_t offset, uint32_t value)
{
    // Overwrites four existing bytes, lowest first: 0x01020304 becomes 04 03 02 01.
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace velophon::player
