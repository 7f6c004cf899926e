// SPDX-License-Identifier: MIT
#include "support/bench_streams.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace velophon::test {
namespace {

// Ties each bench stream name to a length and a checksum, so that results pinned for a stream are
// compared only with the bytes they came from. A test asks benchStreamAbsence first and skips on a
// non-empty answer; readPinnedBenchStream then loads the file. A mismatch or an unlisted name is
// recorded by ADD_FAILURE, which does not stop the caller: it goes on with an empty vector and
// must cope with that.
struct PinnedStream {
    const char* name;
    size_t bytes;
    uint64_t checksum;  // FNV-1a of the bytes
};

const PinnedStream pinnedStreams[] = {
    {"music-128k-joint.mp3", 1920939, 0x79122c15f2244cfc},
    {"music-320k-stereo.mp3", 4802350, 0xa5bf45c9398575ed},
    {"music-192k-stereo.mp2", 2875844, 0x3b85d118a6a25b56},
};

uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

}  // namespace

std::string benchStreamAbsence(const std::string& name)
{
    const std::string path = benchStreamDir() + "/" + name;
    if (fileExists(path)) return {};
    return "bench stream absent: " + path + " (VELOPHON_BENCH_STREAM_DIR names the directory)";
}

std::vector<uint8_t> readPinnedBenchStream(const std::string& name)
{
    const std::string path = benchStreamDir() + "/" + name;
    for (const PinnedStream& pinned : pinnedStreams) {
        if (name != pinned.name) continue;
        std::vector<uint8_t> bytes = readFile(path);
        // The length is compared first, so a file of the wrong size is refused without hashing it.
        if (bytes.size() != pinned.bytes || fnv1a(bytes) != pinned.checksum) {
            ADD_FAILURE() << path << " is not the bench stream whose outputs are pinned (" << bytes.size()
                          << " bytes, " << pinned.bytes << " expected)";
            return {};
        }
        return bytes;
    }
    ADD_FAILURE() << "no bench stream is pinned under the name " << name;
    return {};
}

}  // namespace velophon::test
