// SPDX-License-Identifier: MIT
#include "playback/stream_dump.h"

#include <gtest/gtest.h>

#include <vector>

#include "boundary/library_state.h"
#include "input/frame_sync.h"
#include "playback_fixture.h"
#include "temp_file.h"

namespace velophon {
namespace {

using test::PlaybackTest;
using test::TempFile;

using StreamDump = PlaybackTest;

// A stream of `bytes` bytes of 0x11 with the two bytes of `pattern` at each offset given.
std::vector<uint8_t> streamWithPattern(size_t bytes, uint16_t pattern, std::vector<size_t> offsets)
{
    std::vector<uint8_t> stream(bytes, 0x11);
    for (size_t offset : offsets) {
        // High byte first, as in the stream: 0xFFFD becomes 0xFF, 0xFD. Each offset needs a second
        // byte after it inside the stream.
        stream[offset] = static_cast<uint8_t>(pattern >> 8);
        stream[offset + 1] = static_cast<uint8_t>(pattern);
    }
    return stream;
}

// Byte for byte, a last chunk of 1 to 3 bytes or one that ends inside a word included.
TEST_F(StreamDump, BlocksCopyTheStreamUntilItEnds)
{
    // After the first block of 2048 bytes these sizes leave 952, 953, 1 and 3 bytes: whole words,
    // a word and a byte more, and two tails shorter than a word.
    for (size_t size : {3000, 3001, 2049, 2051}) {
        TempFile file;
        // The fake layer outlives the loop pass, so both its bytes and its read position start
        // over for each size.
        system.stream.clear();
        system.readPosition = 0;
        // Neighbouring bytes differ, so swapped or shifted bytes inside a word would show in the
        // comparison.
        for (size_t i = 0; i < size; ++i) system.stream.push_back(static_cast<uint8_t>(i * 7));
        EXPECT_EQ(dumpStreamBlock(file.fd()), 2048);
        EXPECT_EQ(dumpStreamBlock(file.fd()), static_cast<int32_t>(size - 2048));
        EXPECT_EQ(dumpStreamBlock(file.fd()), 0);
        EXPECT_EQ(file.contents(), system.stream) << size;
    }
}

TEST_F(StreamDump, FromSyncCutsTheChunkAtTheFirstFrameStart)
{
    TempFile file;
    setSyncHint(state.input.sync, 0xFFFD);
    // Two frame starts in the first chunk: the one at 700 must win, leaving 1348 bytes to write
    // from a single read.
    system.stream = streamWithPattern(4096, 0xFFFD, {700, 1500});
    EXPECT_EQ(dumpFromSync(file.fd()), 2048 - 700);
    std::vector<uint8_t> expected(system.stream.begin() + 700, system.stream.begin() + 2048);
    EXPECT_EQ(file.contents(), expected);
    EXPECT_EQ(system.reads, 1);
}

TEST_F(StreamDump, FrameStartInTheLastThreeBytesMovesToTheNextChunk)
{
    TempFile file;
    setSyncHint(state.input.sync, 0xFFFD);
    // Offset 2045 lies in the last three bytes of the first chunk, so it is passed over although
    // both its bytes are there. The match comes 10 bytes into the second chunk, which gives 2038
    // bytes.
    system.stream = streamWithPattern(4096, 0xFFFD, {2045, 2048 + 10});
    EXPECT_EQ(dumpFromSync(file.fd()), 2048 - 10);
    std::vector<uint8_t> expected(system.stream.begin() + 2048 + 10, system.stream.end());
    EXPECT_EQ(file.contents(), expected);
    EXPECT_EQ(system.reads, 2);
}

TEST_F(StreamDump, BarePatternLooksForTheBytes0FFF)
{
    TempFile file;
    system.stream = streamWithPattern(2048, 0x0FFF, {100});
    system.stream[50] = 0xFF;  // a real sync start does not match the 16-bit comparison
    system.stream[51] = 0xF0;
    EXPECT_EQ(dumpFromSync(file.fd()), 2048 - 100);
}

TEST_F(StreamDump, StreamWithoutFramesReadsEightChunksAndWritesNothing)
{
    TempFile file;
    setSyncHint(state.input.sync, 0xFFFD);
    // Twenty chunks are available, so it is the limit of eight reads that ends the search, not the
    // end of the stream.
    system.stream = std::vector<uint8_t>(20 * 2048, 0x11);
    EXPECT_EQ(dumpFromSync(file.fd()), 0);
    EXPECT_EQ(system.reads, 8);
    EXPECT_TRUE(file.contents().empty());
}

TEST_F(StreamDump, FromSyncAtTheEndOfTheStreamWritesNothing)
{
    TempFile file;
    EXPECT_EQ(dumpFromSync(file.fd()), 0);
    // An empty read ends the search at once instead of using up the eight attempts.
    EXPECT_EQ(system.reads, 1);
    EXPECT_TRUE(file.contents().empty());
}

}  // namespace
}  // namespace velophon
