// Filling the main-data reservoir from bit strings written in the tests.
#pragma once

#include <string>
#include <vector>

#include "boundary/library_state.h"

namespace velophon::test {

// Packs "0"/"1" characters (spaces ignored) into bytes, most significant bit
// first, the last byte padded with zeros.
inline std::vector<uint8_t> packBits(const std::string& bits)
{
    std::vector<uint8_t> bytes;
    int used = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (used % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
        ++used;
    }
    return bytes;
}

inline void storeBytes(const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes) state.input.reservoir.putByte(byte);
}

inline void storeBits(const std::string& bits) { storeBytes(packBits(bits)); }

}  // namespace velophon::test
