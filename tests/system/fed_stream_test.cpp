// SPDX-License-Identifier: MIT
// Fed streams: bytes fed from another thread come out in order and whole;
// reads wait for bytes and end after the feed's end.
#include <atomic>
#include <thread>

#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using FedStream = SystemLayerTest;

Bytes patternBytes(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
    return b;
}

TEST_F(FedStream, ChunksFedFromAnotherThreadArriveWholeAndInOrder)
{
    const Bytes stream = patternBytes(100000);
    for (size_t chunk : {1u, 7u, 2048u, 5000u}) {
        lombrixFeedReset();
        std::thread feeder([&] {
            for (size_t at = 0; at < stream.size(); at += chunk) {
                EXPECT_EQ(lombrixFeed(stream.data() + at, std::min(chunk, stream.size() - at)), 1);
            }
            lombrixFeedEnd();
        });
        const Bytes got = readAll();
        feeder.join();
        EXPECT_EQ(got, stream) << "chunks of " << chunk;
        EXPECT_EQ(sysQueuedAmount(), 0u);
        EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0), static_cast<intptr_t>(stream.size()));
    }
}

TEST_F(FedStream, QueuedAmountFollowsTheFeed)
{
    const Bytes stream = patternBytes(5000);
    EXPECT_EQ(sysQueuedAmount(), 0u);
    ASSERT_EQ(lombrixFeed(stream.data(), 3000), 1);
    EXPECT_EQ(sysQueuedAmount(), 3000u);
    Bytes buffer(2048);
    ASSERT_EQ(sysReadStream(buffer.data(), 2048), 2048);
    EXPECT_EQ(sysQueuedAmount(), 952u);
    ASSERT_EQ(lombrixFeed(stream.data() + 3000, 2000), 1);
    EXPECT_EQ(sysQueuedAmount(), 2952u);
    ASSERT_EQ(sysReadStream(buffer.data(), 2048), 2048);
    EXPECT_EQ(sysQueuedAmount(), 904u);
    lombrixFeedEnd();  // only the end lets a short chunk out
    ASSERT_EQ(sysReadStream(buffer.data(), 2048), 904);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 904), Bytes(stream.end() - 904, stream.end()));
    EXPECT_EQ(sysQueuedAmount(), 0u);
    // Duration and size are unknown and seeking is refused.
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0), -1);
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_AUDIO_BYTES, 0), -1);
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, 100), -1);
}

TEST_F(FedStream, AReadWaitsForAWholeChunkAndEndsAfterTheEnd)
{
    // The library takes a short chunk for the stream's last, so a read mid-feed waits for all it asked.
    const Bytes stream = patternBytes(2048);
    std::atomic<int32_t> firstRead{-1};
    Bytes buffer(2048);
    std::thread reader([&] { firstRead = sysReadStream(buffer.data(), 2048); });
    lombrixFeed(stream.data(), 1000);
    lombrixFeed(stream.data() + 1000, 1048);
    reader.join();  // returns only once the chunk is whole
    EXPECT_EQ(firstRead.load(), 2048);
    EXPECT_EQ(buffer, stream);

    const uint8_t bytes[3] = {1, 2, 3};

    std::thread ender([] { lombrixFeedEnd(); });
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 0);  // woken by the end
    ender.join();
    EXPECT_EQ(lombrixFeed(bytes, 3), 0) << "a feed that has ended takes no more bytes";
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 0);
}

TEST_F(FedStream, ResetStartsANewFeed)
{
    const uint8_t old[4] = {9, 9, 9, 9};
    lombrixFeed(old, 4);
    lombrixFeedEnd();
    lombrixFeedReset();
    EXPECT_EQ(sysQueuedAmount(), 0u);
    const uint8_t fresh[2] = {5, 6};
    ASSERT_EQ(lombrixFeed(fresh, 2), 1);
    lombrixFeedEnd();
    EXPECT_EQ(readAll(), (Bytes{5, 6}));
}

TEST_F(FedStream, AStreamOpenedByPathIsReadInstead)
{
    const Bytes file = layer3Stream({128}, 2);
    const uint8_t fed[3] = {1, 2, 3};
    lombrixFeed(fed, 3);
    lombrixFeedEnd();
    ASSERT_GT(sysOpenStream(dir.write("f", file).c_str(), 0), 0);
    EXPECT_EQ(readAll(), file);
    sysCloseStream();
    EXPECT_EQ(readAll(), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace lombrix_test
