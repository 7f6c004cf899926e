// SPDX-License-Identifier: MIT
// Builds bit strings most significant bit first, for fixtures of frames and
// streams that the bit reader and the Layer I/II steps read.
#pragma once

#include <cstdint>
#include <vector>

namespace velophon::test {

class BitWriter {
public:
    // Appends the low `bits` bits of value, most significant first.
    BitWriter& put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) putBit((value >> i) & 1u);
        return *this;
    }
    BitWriter& putBytes(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t byte : bytes) put(byte, 8);
        return *this;
    }
    // Zero bits up to the next byte boundary.
    BitWriter& alignToByte()
    {
        while (bitCount_ % 8 != 0) putBit(0);
        return *this;
    }
    int bitCount() const { return bitCount_; }
    // The bytes so far, zero-padded to at least `minimumSize` bytes.
    std::vector<uint8_t> bytes(size_t minimumSize = 0) const
    {
        std::vector<uint8_t> out = bytes_;
        if (out.size() < minimumSize) out.resize(minimumSize, 0);
        return out;
    }

private:
    void putBit(uint32_t bit)
    {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if (bit != 0) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
        ++bitCount_;
    }
    std::vector<uint8_t> bytes_;
    int bitCount_ = 0;
};

}  // namespace velophon::test
