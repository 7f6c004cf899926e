// SPDX-License-Identifier: MIT
// Building bit strings and serving them to the main-data reservoir or the
// input bit reader, for the Layer III bitstream tests.
#pragma once

#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "input/bit_reader.h"
#include "input/input_ring.h"
#include "support/fake_system_layer.h"

namespace velophon::test {

// Bits appended as fields of given widths, most significant bit first.
class BitString {
public:
    // Widths above 32 put leading zeros.
    BitString& put(uint32_t value, int width)
    {
        for (int k = width - 1; k >= 0; --k) bits_.push_back(k < 32 && ((value >> k) & 1u) ? '1' : '0');
        return *this;
    }
    BitString& put(const std::string& bits)
    {
        for (char c : bits) {
            if (c == '0' || c == '1') bits_.push_back(c);
        }
        return *this;
    }
    size_t size() const { return bits_.size(); }
    const std::string& str() const { return bits_; }
    // The bits packed into bytes, the last byte padded with zeros.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        return out;
    }

private:
    std::string bits_;
};

inline std::vector<uint8_t> packBits(const std::string& bits)
{
    return BitString().put(bits).bytes();
}

inline void storeBytes(const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes) state.input.reservoir.putByte(byte);
}

inline void storeBits(const std::string& bits)
{
    storeBytes(packBits(bits));
}

// Serves bytes as the input stream through the fake system layer and puts
// the bit reader on its first bit.
inline void serveInput(const std::vector<uint8_t>& bytes)
{
    FakeSystemLayer& fake = fakeSystemLayer();
    fake = FakeSystemLayer{};
    fake.stream = bytes;
    fake.bind();
    resetInput(state.input);
    refillInputRing(state.input);
    state.input.reader.wordIndex = 0;
    state.input.reader.bitOffset = 0;
    reloadCache(state.input);
}

// Bits the input bit reader has consumed since serveInput (within one ring).
inline int32_t inputBitsRead()
{
    return state.input.reader.wordIndex * 32 + state.input.reader.bitOffset;
}

}  // namespace velophon::test
