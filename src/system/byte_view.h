// SPDX-License-Identifier: MIT
// Bytes of a stream by offset, so that the code that recognises tags, frames
// and packets serves a file and a fed stream alike. A file has every byte at
// hand; a fed stream has the bytes fed so far and more may follow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lombrix {

class ByteView {
public:
    virtual ~ByteView() = default;
    // Copies up to n bytes at offset into out and answers how many. `more` is
    // set when the stream may still grow past what was copied (a feed that
    // has not ended); otherwise fewer than n bytes means the stream ends there.
    virtual size_t read(uint64_t offset, uint8_t* out, size_t n, bool& more) = 0;
};

// The three answers of a question about bytes that may not have arrived yet.
enum class Answer : uint8_t { yes, no, later };

}  // namespace lombrix
