// SPDX-License-Identifier: MIT
// Decoder instances share nothing that is written: two instances decoding
// two different streams, frame by frame in turn, each give exactly what they
// give alone, as they do on two threads at once, and what the exports'
// instance gives for the same stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/decoder_instance.h"
#include "decode/frame_drivers.h"
#include "input/frame_sync.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon {
namespace {

// A byte source over a stream in memory.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t at = 0;

    static int32_t read(void* context, void* buffer, int32_t count)
    {
        auto& stream = *static_cast<MemoryStream*>(context);
        const size_t left = stream.bytes.size() - stream.at;
        const size_t given = std::min(left, static_cast<size_t>(count));
        std::memcpy(buffer, stream.bytes.data() + stream.at, given);
        stream.at += given;
        return static_cast<int32_t>(given);
    }
};

// One stream on its own instance, decoded one frame per step.
class InstanceDecode {
public:
    InstanceDecode(const std::vector<uint8_t>& bytes, bool halfRate, int32_t channels, bool gapless)
        : instance_(std::make_unique<DecoderInstance>()), halfRate_(halfRate)
    {
        stream_.bytes = bytes;
        bindByteSource(*instance_, ByteSource{&stream_, MemoryStream::read});
        beginDecoderStream(*instance_);
        setBareSyncPattern(instance_->input.sync);
        setChannelSelection(*instance_, channels);
        instance_->synthesis.gapless.enabled.store(gapless ? 1 : 0);
    }

    // Decodes the next frame; false once the stream has ended.
    bool step()
    {
        if (done_) return false;
        pointPcmCursor(*instance_, area_);
        const int32_t handled = halfRate_ ? decodeFrameHalfRate(*instance_) : decodeFrameFullRate(*instance_);
        const int32_t placed = instance_->synthesis.cursor.valuesWritten;
        pcm.insert(pcm.end(), area_, area_ + placed);
        done_ = handled == 0;
        return !done_;
    }

    std::vector<int16_t> pcm;

private:
    std::unique_ptr<DecoderInstance> instance_;
    MemoryStream stream_;
    bool halfRate_;
    bool done_ = false;
    int16_t area_[2304] = {};
};

struct Stream {
    std::string path;  // below the source tree, or absolute
    bool halfRate = false;
    int32_t channels = 2;  // the channel selection
    bool gapless = false;
};

std::vector<uint8_t> bytesOf(const Stream& stream)
{
    const std::string path =
        stream.path[0] == '/' ? stream.path : std::string(VELOPHON_SOURCE_DIR) + "/" + stream.path;
    return test::readFile(path);
}

std::vector<int16_t> decodeAlone(const Stream& stream)
{
    InstanceDecode decode(bytesOf(stream), stream.halfRate, stream.channels, stream.gapless);
    while (decode.step()) {
    }
    return decode.pcm;
}

// Decodes the two streams alone, then interleaved frame by frame, then on two
// threads, and on the exports' instance.
void checkInterleaved(const Stream& firstStream, const Stream& secondStream)
{
    SCOPED_TRACE(firstStream.path + " with " + secondStream.path);
    const std::vector<int16_t> firstAlone = decodeAlone(firstStream);
    const std::vector<int16_t> secondAlone = decodeAlone(secondStream);
    ASSERT_FALSE(firstAlone.empty());
    ASSERT_FALSE(secondAlone.empty());

    InstanceDecode first(bytesOf(firstStream), firstStream.halfRate, firstStream.channels,
                         firstStream.gapless);
    InstanceDecode second(bytesOf(secondStream), secondStream.halfRate, secondStream.channels,
                          secondStream.gapless);
    bool firstOn = true, secondOn = true;
    while (firstOn || secondOn) {
        if (firstOn) firstOn = first.step();
        if (secondOn) secondOn = second.step();
    }
    EXPECT_TRUE(first.pcm == firstAlone);
    EXPECT_TRUE(second.pcm == secondAlone);

    // And on two threads at once.
    InstanceDecode firstThreaded(bytesOf(firstStream), firstStream.halfRate, firstStream.channels,
                                 firstStream.gapless);
    InstanceDecode secondThreaded(bytesOf(secondStream), secondStream.halfRate, secondStream.channels,
                                  secondStream.gapless);
    std::thread firstThread([&] {
        while (firstThreaded.step()) {
        }
    });
    std::thread secondThread([&] {
        while (secondThreaded.step()) {
        }
    });
    firstThread.join();
    secondThread.join();
    EXPECT_TRUE(firstThreaded.pcm == firstAlone);
    EXPECT_TRUE(secondThreaded.pcm == secondAlone);

    for (const Stream* stream : {&firstStream, &secondStream}) {
        test::DecodeOptions options;
        options.halfRate = stream->halfRate;
        options.channelSelection = stream->channels;
        options.gapless = stream->gapless;
        EXPECT_TRUE(test::decodeStream(bytesOf(*stream), options).pcm ==
                    (stream == &firstStream ? firstAlone : secondAlone))
            << stream->path << " on the exports' instance";
    }
}

TEST(DecoderInstances, InterleavedFrameByFrameEachGivesWhatItGivesAlone)
{
    const struct {
        Stream first, second;
    } pairs[] = {
        {{"tests/data/l3-22050-stereo-cbr.mp3"}, {"tests/data/l2-24000-mono-cbr.mp2"}},
        {{"tests/data/gapless/44100-2-cbr-44100.mp3", false, 2, true},
         {"tests/data/l3-free-44100-200k.mp3", false, 3}},
        {{"tests/data/crc/l2-crc.mp2", true, 2}, {"tests/data/l3-16000-mono-vbr.mp3"}},
    };
    for (const auto& pair : pairs) checkInterleaved(pair.first, pair.second);
}

TEST(DecoderInstances, Layer1InterleavedWithLayer3HalfRate)
{
    const std::string layer1 = test::conformanceDir() + "/reference/l1-fl1.bit";
    if (!test::fileExists(layer1)) GTEST_SKIP() << "the conformance stream " << layer1 << " is absent";
    checkInterleaved({layer1}, {"tests/data/half-rate/sweep-above-quarter-rate.mp3", true, 1});
}

}  // namespace
}  // namespace velophon
