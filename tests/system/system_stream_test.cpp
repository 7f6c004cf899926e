// SPDX-License-Identifier: MIT
// System streams: the audio stream's elementary bytes come out exactly, with
// packet headers and every other stream removed; damaged packets are skipped.
#include <string>
#include <utility>
#include <vector>

#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using SystemStream = SystemLayerTest;

Bytes elementaryStream()
{
    Bytes es = conformanceStream("l2-fl13.bit");
    return es.empty() ? layer3Stream({64, 128, 96}, 40) : es;
}

TEST_F(SystemStream, DeliversTheFirstAudioStreamExactly)
{
    const Bytes es = elementaryStream();
    struct Case {
        const char* name;
        MuxOptions options;
    } cases[] = {
        {"mpeg1", {false, {1, 377, 2048, 5, 1500}, true}},
        {"mpeg2", {true, {1, 377, 2048, 5, 1500}, true}},
        {"mpeg1-odd-splits", {false, {3, 1, 4, 1, 5, 9, 2, 6}, true}},
        {"mpeg2-audio-only", {true, {4000}, false}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, multiplex(es, c.options));
        EXPECT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_SYSTEM_STREAM) << c.name;
        EXPECT_EQ(sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0), (es[0] << 8) | es[1]) << c.name;
        EXPECT_EQ(deliveredBytes(path, LOMBRIX_SELECT_SYSTEM_AUDIO), es) << c.name;
    }
}

// Packets of a byte or a few over several megabytes: the system layer keeps
// only a coarse index of them, and reads, seeks (forwards and back) and the
// duration must come out exactly as for the same audio in large packets.
TEST_F(SystemStream, TinyPacketsReadAndSeekLikeLargeOnes)
{
    const Bytes es = layer3Stream({64, 128, 96, 320}, 3000);
    const int64_t targets[] = {45000, 0, 78000, 9000, 31337, 1, 1000000, 60000};
    // What a stream answers: its duration, then per target the time landed and the 20000 bytes after it.
    const auto answers = [&](const std::string& path) {
        std::vector<intptr_t> times;
        Bytes bytes;
        EXPECT_GT(sysOpenStream(path.c_str(), LOMBRIX_SELECT_SYSTEM_AUDIO), 0);
        times.push_back(sysPassThrough(LOMBRIX_REQUEST_AUDIO_BYTES, 0));
        times.push_back(sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0));
        for (const int64_t ms : targets) {
            times.push_back(sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, ms));
            uint8_t chunk[999];
            for (int32_t got = 0, total = 0; total < 20000; total += got) {
                got = sysReadStream(chunk, sizeof chunk);
                if (got <= 0) break;
                bytes.insert(bytes.end(), chunk, chunk + got);
            }
        }
        sysCloseStream();
        return std::make_pair(times, bytes);
    };
    const auto expected = answers(dir.write("large", multiplex(es, {false, {2048}, false})));
    EXPECT_EQ(expected.first[0], static_cast<intptr_t>(es.size()));

    struct Case {
        const char* name;
        MuxOptions options;
    } cases[] = {
        {"one-byte", {false, {1}, false}},
        {"mpeg2-odd-splits", {true, {3, 1, 4, 1, 5}, true}},
    };
    for (const Case& c : cases) {
        const Bytes muxed = multiplex(es, c.options);
        ASSERT_GT(muxed.size(), 8u * es.size()) << c.name;
        const std::string tiny = dir.write(c.name, muxed);
        EXPECT_EQ(deliveredBytes(tiny, LOMBRIX_SELECT_SYSTEM_AUDIO), es) << c.name;
        const auto got = answers(tiny);
        EXPECT_EQ(got.first, expected.first) << c.name;
        EXPECT_TRUE(got.second == expected.second) << c.name;
    }
}

TEST_F(SystemStream, QueryAnswersThePatternOfTheFirstFrameNotOfBytesBeforeIt)
{
    // Leading audio bytes with a lone Layer I header: the first frame is the Layer III one after them.
    const Bytes frames = layer3Stream({128}, 6);
    const Bytes es = concat({{0x00, 0xFF, 0xFF, 0x90, 0x04, 0x12}, frames});
    const std::string path = dir.write("s", multiplex(es));
    ASSERT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_SYSTEM_STREAM);
    EXPECT_EQ(sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0), 0xFFFB);

    const std::string noFrames = dir.write("n", multiplex(Bytes(3000, 0x42)));
    ASSERT_EQ(sysProbeStream(noFrames.c_str(), 0), LOMBRIX_PROBE_SYSTEM_STREAM);
    EXPECT_EQ(sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0), 0);
}

TEST_F(SystemStream, WithoutAudioIsNotAudio)
{
    Bytes packs;
    for (bool mpeg2 : {false, true}) {
        // Multiplex, then turn the audio packets into video ones.
        Bytes muxed = multiplex(Bytes(5000, 0x11), {mpeg2, {700}, true});
        for (size_t at = 0; at + 4 <= muxed.size(); ++at) {
            if (muxed[at] == 0 && muxed[at + 1] == 0 && muxed[at + 2] == 1 &&
                (muxed[at + 3] == 0xC0 || muxed[at + 3] == 0xC1)) {
                muxed[at + 3] = 0xE1;
            }
        }
        const std::string path = dir.write(mpeg2 ? "v2" : "v1", muxed);
        EXPECT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_NOT_AUDIO);
        EXPECT_EQ(sysOpenStream(path.c_str(), LOMBRIX_SELECT_SYSTEM_AUDIO), -1);
    }
    EXPECT_EQ(sysProbeStream(dir.write("bare", {0, 0, 1, 0xBA}).c_str(), 0), LOMBRIX_PROBE_NOT_AUDIO);
}

TEST_F(SystemStream, DamagedPacketsAreSkippedWithinTheFile)
{
    const Bytes es = layer3Stream({128}, 20);
    const MuxOptions options{false, {1000}, true};
    const Bytes muxed = multiplex(es, options);
    const std::vector<size_t> audio = audioPacketOffsets(muxed);
    ASSERT_GE(audio.size(), 8u);
    auto without = [&](size_t packet) {  // the stream without one packet's 1000 bytes
        Bytes e = es;
        e.erase(e.begin() + static_cast<long>(packet * 1000),
                e.begin() + static_cast<long>((packet + 1) * 1000));
        return e;
    };

    struct Case {
        const char* name;
        Bytes file;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        Bytes m = muxed;  // a length running far past the file's end
        m[audio[2] + 4] = 0xFF;
        m[audio[2] + 5] = 0xF0;
        cases.push_back({"length-past-the-end", m, without(2)});
    }
    {
        Bytes m = muxed;  // a length that ends inside the next packet
        m[audio[3] + 5] = static_cast<uint8_t>(m[audio[3] + 5] - 7);
        cases.push_back({"length-short", m, without(3)});
    }
    {
        Bytes m = muxed;  // stuffing that runs on through the whole packet
        std::fill(m.begin() + static_cast<long>(audio[4] + 6),
                  m.begin() + static_cast<long>(audio[4] + 6 + 1010), 0xFF);
        cases.push_back({"endless-stuffing", m, without(4)});
    }
    {
        Bytes m = muxed;  // cut in the middle of the last audio packet
        m.resize(audio.back() + 40);
        Bytes e = es;
        e.resize((audio.size() - 1) * 1000);
        cases.push_back({"cut-in-a-packet", m, e});
    }
    {
        Bytes m = muxed;  // cut inside a packet header's length field
        m.resize(audio[5] + 5);
        Bytes e = es;
        e.resize(5 * 1000);
        cases.push_back({"cut-in-a-length", m, e});
    }
    {
        // An MPEG-2 header data length beyond its packet (255 against 216 bytes).
        Bytes m2 = multiplex(es, {true, {200}, true});
        const std::vector<size_t> audio2 = audioPacketOffsets(m2);
        m2[audio2[1] + 8] = 0xFF;
        Bytes e = es;
        e.erase(e.begin() + 200, e.begin() + 400);
        cases.push_back({"pes-header-past-the-packet", m2, e});
    }
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.file);
        EXPECT_EQ(sysProbeStream(path.c_str(), 0), LOMBRIX_PROBE_SYSTEM_STREAM) << c.name;
        EXPECT_EQ(deliveredBytes(path, LOMBRIX_SELECT_SYSTEM_AUDIO), c.expected) << c.name;
    }
}

TEST_F(SystemStream, PackHeadersCutShortDoNotReadPastTheFile)
{
    // Every prefix of the start of a stream: no read outside the bytes (the sanitizer build checks).
    for (bool mpeg2 : {false, true}) {
        const Bytes muxed = multiplex(layer3Stream({128}, 2), {mpeg2, {50}, true});
        for (size_t length = 4; length < 120; ++length) {
            const std::string path =
                dir.write("cut", Bytes(muxed.begin(), muxed.begin() + static_cast<long>(length)));
            const int32_t kind = sysProbeStream(path.c_str(), 0);
            EXPECT_TRUE(kind == LOMBRIX_PROBE_SYSTEM_STREAM || kind == LOMBRIX_PROBE_NOT_AUDIO) << length;
            if (sysOpenStream(path.c_str(), LOMBRIX_SELECT_SYSTEM_AUDIO) > 0) {
                EXPECT_LE(readAll().size(), 50u);
            }
            sysCloseStream();
        }
    }
}

}  // namespace
}  // namespace lombrix_test
