// SPDX-License-Identifier: MIT
// Plain audio files: what the probe answers, and that the delivered bytes are
// the audio without its tags.
#include <sys/stat.h>

#include <string>

#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using PlainFile = SystemLayerTest;

TEST_F(PlainFile, ProbeAnswersByContent)
{
    const Bytes frames = layer3Stream({128}, 4);
    const Bytes lowRateFrame = [] {  // MPEG-2 Layer III, 22.05 kHz, 64 kbit/s: 208 bytes
        Bytes f = {0xFF, 0xF3, 0x80, 0x04};
        f.resize(72 * 64000 / 22050, 0);
        return f;
    }();
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t expected;
    } cases[] = {
        {"frames", frames, LOMBRIX_PROBE_AUDIO},
        {"junk-then-frames", concat({Bytes(999, 0x37), frames}), LOMBRIX_PROBE_AUDIO},
        {"one-frame-to-the-end", silentLayer3Frame(128), LOMBRIX_PROBE_AUDIO},
        {"mpeg2-frames", concat({lowRateFrame, lowRateFrame}), LOMBRIX_PROBE_AUDIO},
        {"lone-header-in-text", concat({Bytes(500, 'a'), {0xFF, 0xFB, 0x90, 0x04}, Bytes(500, 'b')}),
         LOMBRIX_PROBE_NOT_AUDIO},
        {"empty", {}, LOMBRIX_PROBE_NOT_AUDIO},
        {"only-a-tag", id3v2Tag(Bytes(100, 0)), LOMBRIX_PROBE_NOT_AUDIO},
        {"reserved-layer", concat({{0xFF, 0xF9, 0x90, 0x04}, Bytes(413, 0), {0xFF, 0xF9, 0x90, 0x04}}),
         LOMBRIX_PROBE_NOT_AUDIO},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sysProbeStream(dir.write(c.name, c.bytes).c_str(), 0), c.expected) << c.name;
    }
    EXPECT_EQ(sysProbeStream((dir.write("x", {}) + ".absent").c_str(), 0), LOMBRIX_PROBE_UNREADABLE);
    EXPECT_EQ(sysProbeStream("/", 0), LOMBRIX_PROBE_UNREADABLE);
    EXPECT_EQ(sysOpenStream("/nonexistent/file.mp2", 0), -1);
}

TEST_F(PlainFile, FindsFramesAfterAHugeId3v2Tag)
{
    // Album art: megabytes of tag, holding two Layer II headers a frame apart.
    Bytes art(3u << 20, 0x55);
    const uint8_t layer2[4] = {0xFF, 0xFD, 0x80, 0x04};  // 128 kbit/s, 44.1 kHz: 417 bytes
    std::copy(layer2, layer2 + 4, art.begin() + 1000);
    std::copy(layer2, layer2 + 4, art.begin() + 1417);
    const Bytes frames = layer3Stream({64}, 10);
    const std::string path = dir.write("art.mp3", concat({id3v2Tag(art), frames}));
    EXPECT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_AUDIO);
    EXPECT_EQ(deliveredBytes(path), frames);
}

TEST_F(PlainFile, DeliversTheAudioWithoutItsTags)
{
    Bytes stream = conformanceStream("l3-si.bit");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-si.bit is absent";

    // A tag body that holds a chain of Layer II frame headers (another layer's sync pattern).
    Bytes body(2000, 0);
    for (size_t at : {100u, 517u, 934u}) {
        const uint8_t h[4] = {0xFF, 0xFD, 0x80, 0x04};
        std::copy(h, h + 4, body.begin() + static_cast<long>(at));
    }
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"id3v2", concat({id3v2Tag(body), stream})},
        {"id3v2-footer", concat({id3v2Tag(body, true), stream})},
        {"two-id3v2", concat({id3v2Tag(body), id3v2Tag(Bytes(30, 0xFF), true), stream})},
        {"id3v1", concat({stream, id3v1Tag()})},
        {"ape-with-header", concat({stream, apeTag(true)})},
        {"ape-footer-only", concat({stream, apeTag(false)})},
        {"ape-then-id3v1", concat({stream, apeTag(true), id3v1Tag()})},
        {"all", concat({id3v2Tag(body, true), stream, apeTag(false), id3v1Tag()})},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.file);
        EXPECT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_AUDIO) << c.name;
        EXPECT_EQ(deliveredBytes(path), stream) << c.name;
    }
}

TEST_F(PlainFile, TagSizesBeyondTheFileAreBoundedByIt)
{
    const Bytes frames = layer3Stream({128}, 3);
    Bytes ape = apeTag(true);
    ape[ape.size() - 32 + 12] = 0xFF;  // the footer claims more bytes than the file has
    ape[ape.size() - 32 + 13] = 0xFF;
    Bytes id3 = id3v2Tag(Bytes(10, 0));
    id3[6] = 0x7F;  // the tag claims 256 MB: its size is wrong, the frames after it are found
    EXPECT_EQ(deliveredBytes(dir.write("ape", concat({frames, ape}))), concat({frames, ape}));
    EXPECT_EQ(deliveredBytes(dir.write("id3", concat({id3, frames}))), frames);
}

TEST_F(PlainFile, AFifoWithoutAWriterOpensAtOnceAndCloses)
{
    // Opening it for reading in the usual way would wait for a writer for ever;
    // it is read as a stream, whose frames are looked for once bytes come.
    const std::string fifo = dir.write("fifo", {}) + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sysProbeStream(fifo.c_str(), 0), LOMBRIX_PROBE_AUDIO);
    EXPECT_GT(sysOpenStream(fifo.c_str(), 0), 0);
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, 0), -1);
    sysCloseStream();  // ends the wait for a writer
}

TEST_F(PlainFile, ReadsComeInAskedChunksAndEndWithZero)
{
    const Bytes frames = layer3Stream({128}, 12);  // 5016 bytes
    ASSERT_GT(sysOpenStream(dir.write("f", frames).c_str(), 0), 0);
    Bytes buffer(2048);
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 2048);
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 2048);
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), static_cast<int32_t>(frames.size() - 4096));
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 0);
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 0);
    EXPECT_EQ(sysReadStream(buffer.data(), 0), 0);
    EXPECT_EQ(sysReadStream(nullptr, 2048), 0);
}

TEST_F(PlainFile, OpenAfterAFailedOneReadsNothingUntilClosed)
{
    // A failed open leaves the stream "opened by path": reads end at once instead of
    // waiting for a feed that nobody sends.
    EXPECT_EQ(sysOpenStream("/nonexistent", 0), -1);
    Bytes buffer(2048);
    EXPECT_EQ(sysReadStream(buffer.data(), 2048), 0);
    const int32_t first = sysOpenStream(dir.write("a", layer3Stream({128}, 2)).c_str(), 0);
    const int32_t second = sysOpenStream(dir.write("b", layer3Stream({128}, 2)).c_str(), 0);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
}

TEST_F(PlainFile, NotificationsAndUnknownRequests)
{
    EXPECT_EQ(sysPassThrough(77, 5), 0);
    EXPECT_EQ(sysQueryStream(3, 0), 0);
    for (int32_t code :
         {LOMBRIX_NOTIFY_OPENED, LOMBRIX_NOTIFY_ARMING, LOMBRIX_NOTIFY_PAUSE, LOMBRIX_NOTIFY_RESUME}) {
        sysNotify(code);
        EXPECT_EQ(lombrixLastNotification(), code);
    }
    EXPECT_EQ(sysShouldDefer(), 0);
    lombrixSetDefer(1);
    EXPECT_NE(sysShouldDefer(), 0);
}

}  // namespace
}  // namespace lombrix_test
