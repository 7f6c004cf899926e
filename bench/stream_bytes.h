// SPDX-License-Identifier: MIT
// The benchmark streams and whole-stream decoding without the test harness's
// per-frame copies, shared by the benchmark programs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/frame_drivers.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "support/decode_harness.h"
#include "support/fake_system_layer.h"
#include "support/test_files.h"

namespace velophon::bench {

// In the directory the bench stream checksum test reads too.
inline std::string benchStreamPath(const std::string& name)
{
    return test::benchStreamDir() + "/" + name;
}

// The stream's bytes, empty when the file is missing.
inline std::vector<uint8_t> loadBenchStream(const std::string& name)
{
    const std::string path = benchStreamPath(name);
    if (!test::fileExists(path)) return {};
    return test::readFile(path);
}

// Decodes the whole stream in stereo at full rate into one frame's area;
// returns the frames handled and the number of values placed.
struct StreamRun {
    int64_t frames = 0;
    int64_t values = 0;
};

inline StreamRun decodeWholeStream(const std::vector<uint8_t>& bytes,
                                   FrameDriver driver = decodeFrameFullRate)
{
    static int16_t area[2 * 2304];
    test::beginStream(bytes);
    StreamRun run;
    for (;;) {
        state.synthesis.cursor.base = area;
        state.synthesis.cursor.valuesWritten = 0;
        const int32_t handled = driver(state);
        run.values += state.synthesis.cursor.valuesWritten;
        if (handled == 0) break;
        ++run.frames;
    }
    test::FakeSystemLayer::unbind();
    return run;
}

// Begins the stream and decodes its first frames, leaving the state of the
// last one (its side information, spectra and subband samples) for a stage
// benchmark to run on. The fake system layer stays bound.
inline int64_t decodeFirstFrames(const std::vector<uint8_t>& bytes, int64_t frames)
{
    static int16_t area[2 * 2304];
    test::beginStream(bytes);
    int64_t handled = 0;
    while (handled < frames) {
        state.synthesis.cursor.base = area;
        state.synthesis.cursor.valuesWritten = 0;
        if (decodeFrameFullRate(state) == 0) break;
        ++handled;
    }
    return handled;
}

}  // namespace velophon::bench
