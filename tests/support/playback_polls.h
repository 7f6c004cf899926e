// SPDX-License-Identifier: MIT
// Following a playback, or a decode to a file, the way a host does, for tests.
#pragma once

#include <string>

namespace velophon::test {

// The stream has ended, no fill is under way and the device holds no buffer.
// (Command 24 alone can answer "drained" while the last buffer is still being
// written, when the device's position merely stood still between two calls.)
bool playedOut();

// Decodes the open, prepared stream into a new WAVE file at path with
// commands 11 to 13 (header, decode until the end, finish); false when the
// file cannot be created.
bool decodeToWavFile(const std::string& path);

}  // namespace velophon::test
