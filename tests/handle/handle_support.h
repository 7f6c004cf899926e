// SPDX-License-Identifier: MIT
// Whole decodes through a decoder handle and, for comparison, through the
// exports (the library's single instance decoding into a file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velophon_decoder.h"

namespace velophon::test {

struct HandleSettings {
    bool gapless = true;
    bool halfRate = false;
    bool precise = false;
    int channels = VELOPHON_DECODER_STEREO;
};

// The handle's settings; false (with a test failure) when one is refused.
bool applyHandleSettings(velophon_decoder* decoder, const HandleSettings& settings);
// Every sample of the decoder, read `chunk` sample frames at a time; fails
// the test on an error.
std::vector<int16_t> readAllS16(velophon_decoder* decoder, size_t chunk = 4096);
// The whole file through a handle opened on it.
std::vector<int16_t> decodeFileThroughHandle(const std::string& path, const HandleSettings& settings = {});
// The whole file through the exports: OpenStream, PreparePlayback and the
// file commands, gapless as asked (command 30), precise (command 31).
std::vector<int16_t> decodeFileThroughExports(const std::string& path, const HandleSettings& settings = {});

std::string gaplessFixture(const char* name);
std::string dataFixture(const char* name);
std::string conformanceStream(const char* name);

}  // namespace velophon::test
