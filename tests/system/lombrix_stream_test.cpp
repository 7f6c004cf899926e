// SPDX-License-Identifier: MIT
// Stream objects of the system layer: each delivers what the exported stream
// delivers for the same file, from a path or from memory, with its own
// duration, length, encoder tag and seeks, and any number of them read side
// by side on their own threads.
#include "lombrix_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "support/test_files.h"
#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

// Checks stream objects, each held by its own handle, against the exported functions, which take
// no handle and work on one current stream. The usual path is to write or pick a sample file, take
// the reference answers through the exports, then open the same file as an object and compare
// bytes, info, seek landings or tags. The reference is copied out before the exported stream is
// closed, so the two sides share no state. The FIFO and error tests need no exported reference and
// check fixed answers instead.
struct StreamCloser {
    void operator()(lombrix_stream* stream) const { lombrix_stream_close(stream); }
};
using StreamPtr = std::unique_ptr<lombrix_stream, StreamCloser>;

// Every byte a stream delivers, asked in chunks of `chunk`.
Bytes readStream(lombrix_stream* stream, size_t chunk = 2048)
{
    // A failed expectation here doesn't stop the function, so the loop has its own exits: zero
    // means the end, a negative answer is an error, and the 64 MiB cap turns a stream that never
    // ends into a failure instead of a hang.
    Bytes all;
    Bytes buffer(chunk);
    for (;;) {
        const long got = lombrix_stream_read(stream, buffer.data(), chunk);
        EXPECT_GE(got, 0);
        if (got <= 0) break;
        EXPECT_LE(static_cast<size_t>(got), chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        if (all.size() > (64u << 20)) {
            ADD_FAILURE() << "the stream does not end";
            break;
        }
    }
    return all;
}

// The result can be null after a failure, because a function that returns a value can't use
// ASSERT; callers assert on the pointer before using it.
StreamPtr openFile(const std::string& path)
{
    // Starts at a value other than success, so the check for 0 below proves that a successful open
    // writes the code.
    int error = 1;
    StreamPtr stream(lombrix_stream_open_file(path.c_str(), &error));
    EXPECT_TRUE(stream) << path << ": error " << error;
    EXPECT_EQ(error, 0);
    return stream;
}

std::string fixture(const std::string& name)
{
    return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + name;
}

// One file of each kind the system layer treats differently.
struct Sample {
    const char* name;
    std::string path;
    uint32_t selector;  // how the exports open it
    int32_t rate;       // Hz
    // A length of 0 means no exact figure is given: the info test then only asks for a positive
    // length.
    int64_t length;  // sample frames of the untrimmed stream; -1: the encoder tag's length, delay and padding
};

// Samples are written below the fixture's own directory, so samples() has to be called from within
// a running test.
class LombrixStream : public SystemLayerTest {
protected:
    std::vector<Sample> samples()
    {
        // The second argument is the frame count behind the expected lengths: 120 frames of 1152
        // samples are 138240 sample frames.
        const Bytes plain = layer3Stream({128, 160, 192, 64}, 120);
        const Bytes constant = layer3Stream({128}, 90);
        // Tags and system stream packets must not change the length, and neither must the Xing
        // frame: it is put in front of the same 120 frames, and the length expected is still 120 *
        // 1152.
        std::vector<Sample> list = {
            {"plain", dir.write("plain.mp3", plain), 0, 44100, 120 * 1152},
            {"tagged",
             dir.write("tagged.mp3", concat({id3v2Tag(Bytes(300, 'T')), constant, apeTag(true), id3v1Tag()})),
             0, 44100, 90 * 1152},
            {"system stream", dir.write("muxed.mpg", multiplex(plain)), LOMBRIX_SELECT_SYSTEM_AUDIO, 44100,
             120 * 1152},
            {"xing", dir.write("xing.mp3", concat({xingFrame(plain, true), plain})), 0, 44100, 120 * 1152},
            {"lame vbr", fixture("gapless/44100-2-vbr-44100.mp3"), 0, 44100, -1},
            {"lame cbr mono", fixture("gapless/32000-1-cbr-10001.mp3"), 0, 32000, -1},
            {"layer 2 vbr", fixture("timing/l2-vbr.mp2"), 0, 44100, 0},
            {"mpeg-2 layer 3", fixture("l3-22050-stereo-cbr.mp3"), 0, 22050, 0},
            {"mpeg-1 system stream", fixture("system/mpeg1-system-l2.mpg"), LOMBRIX_SELECT_SYSTEM_AUDIO,
             44100, 0},
            {"mpeg-2 program stream", fixture("system/mpeg2-program-l3.mpg"), LOMBRIX_SELECT_SYSTEM_AUDIO,
             44100, 0},
        };
        // Layer I from the conformance set, when it is at hand.
        const std::string layer1 = velophon::test::conformanceDir() + "/reference/l1-fl2.bit";
        // The list has 10 entries without this file and 11 with it, so tests index it by its size
        // rather than by a fixed count.
        if (velophon::test::fileExists(layer1)) list.push_back({"layer 1", layer1, 0, 44100, 0});
        return list;
    }
};

TEST_F(LombrixStream, FileAndMemoryDeliverWhatTheExportsDeliver)
{
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const Bytes expected = deliveredBytes(sample.path, sample.selector);
        // Without this, two sides that both deliver nothing would compare equal.
        ASSERT_FALSE(expected.empty());

        StreamPtr file = openFile(sample.path);
        ASSERT_TRUE(file);
        // The object is opened without a selector, so it has to recognize a system stream by
        // itself; the exports were told through theirs.
        EXPECT_EQ(lombrix_stream_request(file.get(), LOMBRIX_REQUEST_SYSTEM_STREAM, 0),
                  sample.selector == LOMBRIX_SELECT_SYSTEM_AUDIO ? 1 : 0);
        // The announced count covers the bytes delivered, not the file size.
        EXPECT_EQ(lombrix_stream_request(file.get(), LOMBRIX_REQUEST_AUDIO_BYTES, 0),
                  static_cast<intptr_t>(expected.size()));
        EXPECT_EQ(readStream(file.get(), 1000), expected);
        EXPECT_EQ(lombrix_stream_read(file.get(), Bytes(16).data(), 16), 0);  // stays at the end

        // Declared before the stream that reads from it, so the buffer is destroyed after the
        // stream.
        const Bytes bytes = velophon::test::readFile(sample.path);
        int error = 1;
        StreamPtr memory(lombrix_stream_open_memory(bytes.data(), bytes.size(), &error));
        ASSERT_TRUE(memory);
        EXPECT_EQ(error, 0);
        // Reads of 7 bytes here and of 1000 above must give the same bytes: the read size may not
        // show in the result.
        EXPECT_EQ(readStream(memory.get(), 7), expected);
    }
}

TEST_F(LombrixStream, InfoIsWhatTheExportsAnswer)
{
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        ASSERT_GT(sysOpenStream(sample.path.c_str(), sample.selector), 0);
        const intptr_t duration = sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0);
        const intptr_t delay = sysPassThrough(LOMBRIX_REQUEST_ENCODER_DELAY, 0);
        const intptr_t padding = sysPassThrough(LOMBRIX_REQUEST_ENCODER_PADDING, 0);
        const intptr_t trimmed = sysPassThrough(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
        sysCloseStream();

        StreamPtr stream = openFile(sample.path);
        ASSERT_TRUE(stream);
        lombrix_stream_info info{};
        ASSERT_EQ(lombrix_stream_get_info(stream.get(), &info), 0);
        // Guards the comparison below, which would also hold if both sides answered that the
        // duration is unknown.
        EXPECT_GT(duration, 0);
        EXPECT_EQ(info.duration_ms, duration);
        EXPECT_EQ(info.encoder_delay, delay);
        EXPECT_EQ(info.padding, padding);
        if (sample.length <
            0) {  // a lame file: the tag's length is the untrimmed one less the delay and padding
            EXPECT_GT(delay, 0);
            // The exports answer the trimmed length, the object the untrimmed one, so delay and
            // padding are added back before comparing.
            EXPECT_EQ(info.length, trimmed + delay + padding);
        } else if (sample.length > 0) {
            EXPECT_EQ(info.length, sample.length);
        } else {
            EXPECT_GT(info.length, 0);
        }
        // The index counts every sample: the duration is its length in whole milliseconds.
        EXPECT_EQ(info.duration_ms, info.length * 1000 / sample.rate);
    }
}

TEST_F(LombrixStream, SeeksLandWhereTheExportsSeeksLand)
{
    // The fields position and readFrom hold the same request, made before and after the preroll
    // request, since asking for the preroll may move the point where reading goes on.
    struct Landing {
        intptr_t samplesBefore, position, preroll, readFrom;
        Bytes next;
    };
    // Where the exports' seek to ms lands (read through its preroll, as the library does).
    auto exportedLanding = [](intptr_t ms) {
        Landing at;
        sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, ms);
        at.samplesBefore = sysPassThrough(LOMBRIX_REQUEST_SAMPLES_BEFORE, 0);
        at.position = sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0);
        at.preroll = sysPassThrough(LOMBRIX_REQUEST_SEEK_PREROLL, 0);
        at.readFrom = sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0);
        at.next.resize(3000);
        // Cuts the buffer to the bytes really read; an error or the end gives an empty one, as on
        // the object's side below.
        at.next.resize(static_cast<size_t>(std::max(0, sysReadStream(at.next.data(), 3000))));
        return at;
    };
    // At 44.1 kHz a frame lasts 26.12 ms, so 26 ms is still inside the first frame (sample 1146 of
    // 1152). The last time lies far past the end of the generated streams.
    const intptr_t times[] = {0, 1, 26, 250, 1000, 1499, 2000, 100000000};
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<Landing> expected;
        ASSERT_GT(sysOpenStream(sample.path.c_str(), sample.selector), 0);
        // All seeks run in a row on one open stream, and the object repeats them in the same
        // order, so whatever one seek leaves behind for the next is alike on both sides.
        for (intptr_t ms : times) expected.push_back(exportedLanding(ms));
        sysCloseStream();

        StreamPtr stream = openFile(sample.path);
        ASSERT_TRUE(stream);
        lombrix_stream_info info{};
        ASSERT_EQ(lombrix_stream_get_info(stream.get(), &info), 0);
        for (size_t i = 0; i < std::size(times); ++i) {
            SCOPED_TRACE(times[i]);
            const Landing& want = expected[i];
            // The object seeks by sample, so the time is converted, rounding down: 1499 ms at
            // 44100 Hz is sample 66105. The 64-bit product is needed because the last time
            // multiplied by the rate is about 4.4e12.
            const int64_t reached = lombrix_stream_seek(stream.get(), int64_t{times[i]} * sample.rate / 1000);
            EXPECT_EQ(reached, want.samplesBefore);
            // A seek may land before the sample asked for but not after it, and a target past the
            // end counts as the end.
            EXPECT_LE(reached, std::min<int64_t>(int64_t{times[i]} * sample.rate / 1000, info.length));
            // The order of these requests must stay that of exportedLanding: position, preroll,
            // position again, then the read.
            EXPECT_EQ(lombrix_stream_request(stream.get(), LOMBRIX_REQUEST_BYTE_POSITION, 0), want.position);
            EXPECT_EQ(lombrix_stream_request(stream.get(), LOMBRIX_REQUEST_SEEK_PREROLL, 0), want.preroll);
            EXPECT_EQ(lombrix_stream_request(stream.get(), LOMBRIX_REQUEST_BYTE_POSITION, 0), want.readFrom);
            Bytes next(3000);
            const long got = lombrix_stream_read(stream.get(), next.data(), next.size());
            next.resize(static_cast<size_t>(std::max(0L, got)));
            EXPECT_EQ(next, want.next);
        }
        // Past the end: the end, and nothing more to read.
        EXPECT_EQ(lombrix_stream_seek(stream.get(), info.length + 5), info.length);
        uint8_t byte = 0;
        EXPECT_EQ(lombrix_stream_read(stream.get(), &byte, 1), 0);
    }
}

TEST_F(LombrixStream, AStreamReadAsItComesCannotSeek)
{
    // mkfifo fails on a path that exists, so the name is derived from a written file rather than
    // being that file.
    const std::string fifo = dir.write("unused", {}) + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Bytes plain = layer3Stream({128}, 12);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of
    // its own while the stream is opened below.
    std::thread writer([&] {
        FILE* out = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(plain.data(), 1, plain.size(), out);
        std::fclose(out);
    });
    StreamPtr stream = openFile(fifo);
    ASSERT_TRUE(stream);
    EXPECT_EQ(lombrix_stream_seek(stream.get(), 1152), LOMBRIX_STREAM_ERR_CANNOT_SEEK);
    // Getting the stream from its first byte also shows that the refused seek consumed nothing.
    EXPECT_EQ(readStream(stream.get()), plain);
    writer.join();
    lombrix_stream_info info{};
    ASSERT_EQ(lombrix_stream_get_info(stream.get(), &info), 0);
    // Length and delay remain unknown, given as -1, even though the stream has been read to its
    // end by now.
    EXPECT_EQ(info.length, -1);
    EXPECT_EQ(info.encoder_delay, -1);
    std::remove(fifo.c_str());
}

// Streams on threads of their own, each reading another file (from its path
// or from memory, in chunks of its own size), give the bytes each gives alone,
// while the exported stream reads another.
TEST_F(LombrixStream, StreamsOnThreadsGiveWhatEachGivesAlone)
{
    const std::vector<Sample> list = samples();
    // Filled before any thread starts and only read afterwards, so the threads can share both
    // without a lock.
    std::vector<Bytes> expected, contents;
    for (const Sample& sample : list) {
        expected.push_back(deliveredBytes(sample.path, sample.selector));
        contents.push_back(velophon::test::readFile(sample.path));
    }
    for (size_t count : {size_t{2}, size_t{8}}) {
        SCOPED_TRACE(count);
        // Sized in advance: each thread writes only its own slot, and no vector grows while
        // threads run.
        std::vector<Bytes> got(count);
        // The start value is neither a length nor the -1 of an unknown one, so a thread that never
        // got its stream fails the check after the join.
        std::vector<int64_t> lengths(count, -2);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < count; ++t) {
            // t is captured by value because the loop changes it while the thread runs; everything
            // taken by reference lives until after the joins.
            threads.emplace_back([&, t] {
                const size_t k = t % list.size();
                StreamPtr stream(
                    t % 2 == 0 ? lombrix_stream_open_file(list[k].path.c_str(), nullptr)
                               : lombrix_stream_open_memory(contents[k].data(), contents[k].size(), nullptr));
                if (!stream) return;
                // Seek away and back first: each stream keeps its own position and index.
                lombrix_stream_seek(stream.get(), 1152 * (t + 3));
                // Going back to 0 must make the whole stream readable again, as the result is
                // compared with a full read.
                lombrix_stream_seek(stream.get(), 0);
                lombrix_stream_info info{};
                lombrix_stream_get_info(stream.get(), &info);
                lengths[t] = info.length;
                // The chunk sizes run from 100 bytes for the first thread to 6939 for the eighth,
                // so the threads' reads don't fall into step.
                got[t] = readStream(stream.get(), 100 + 977 * t);
            });
        }
        // Meanwhile the exported stream reads a file of its own.
        const size_t other = (count + 1) % list.size();
        // The index is 3 with two threads and 9 with eight, past those the threads use, so this
        // file is read by no thread at the same time.
        EXPECT_EQ(deliveredBytes(list[other].path, list[other].selector), expected[other]);
        // The results may be looked at only after this: the joins make the threads' writes visible
        // here.
        for (std::thread& thread : threads) thread.join();
        for (size_t t = 0; t < count; ++t) {
            SCOPED_TRACE(list[t % list.size()].name);
            EXPECT_GT(lengths[t], 0);
            EXPECT_EQ(got[t], expected[t % list.size()]);
        }
    }
}

TEST_F(LombrixStream, TagsAreThoseTheExportsRead)
{
    const std::string path = dir.write(
        "tagged.mp3", concat({id3v2Tag(Bytes(64, 0)), layer3Stream({128}, 20), apeTag(true), id3v1Tag()}));
    ASSERT_GT(sysOpenStream(path.c_str(), 0), 0);
    const auto* exported = reinterpret_cast<const LombrixTags*>(sysPassThrough(LOMBRIX_REQUEST_TAGS, 0));
    ASSERT_NE(exported, nullptr);
    // Copied while the exported stream is still open, so the comparison doesn't depend on how long
    // the answered pointer stays valid.
    const LombrixTags expected = *exported;
    sysCloseStream();
    // Makes sure tags were found at all; two empty records would compare equal too.
    EXPECT_NE(expected.sources, 0);

    const Bytes bytes = velophon::test::readFile(path);
    StreamPtr file = openFile(path);
    StreamPtr memory(lombrix_stream_open_memory(bytes.data(), bytes.size(), nullptr));
    for (lombrix_stream* stream : {file.get(), memory.get()}) {
        ASSERT_NE(stream, nullptr);
        const auto* tags =
            reinterpret_cast<const LombrixTags*>(lombrix_stream_request(stream, LOMBRIX_REQUEST_TAGS, 0));
        ASSERT_NE(tags, nullptr);
        // A bytewise comparison, so unused bytes in the record have to match as well as the
        // fields.
        EXPECT_EQ(0, std::memcmp(tags, &expected, sizeof expected));
    }
}

TEST_F(LombrixStream, ErrorsAreNamed)
{
    const std::string notAudio = dir.write("text.mp3", Bytes(5000, 'x'));
    const std::string empty = dir.write("empty.mp3", {});
    // A system stream that carries no audio is refused with the same code as a file that isn't
    // MPEG.
    const std::string muxedWithoutAudio = dir.write("video.mpg", multiplex({}, MuxOptions{}));
    // The table holds bare pointers into the strings above, which must therefore outlive it.
    const struct {
        const char* path;
        int error;
    } refused[] = {
        {"/nonexistent/file.mp3", LOMBRIX_STREAM_ERR_OPEN},
        {"/", LOMBRIX_STREAM_ERR_OPEN},
        {notAudio.c_str(), LOMBRIX_STREAM_ERR_NOT_MPEG},
        {empty.c_str(), LOMBRIX_STREAM_ERR_NOT_MPEG},
        {muxedWithoutAudio.c_str(), LOMBRIX_STREAM_ERR_NOT_MPEG},
        {nullptr, LOMBRIX_STREAM_ERR_BAD_ARGUMENT},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path ? c.path : "NULL");
        int error = 0;
        EXPECT_EQ(lombrix_stream_open_file(c.path, &error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(lombrix_stream_open_file(c.path, nullptr),
                  nullptr);  // no place for the error: still refused
        // Only these cases have content that can be read into memory. The empty file is among
        // them: zero bytes count as not MPEG, whereas a null pointer with a size is a bad
        // argument.
        if (c.path && c.error == LOMBRIX_STREAM_ERR_NOT_MPEG) {
            const Bytes bytes = velophon::test::readFile(c.path);
            EXPECT_EQ(lombrix_stream_open_memory(bytes.data(), bytes.size(), &error), nullptr);
            EXPECT_EQ(error, c.error);
        }
    }
    int error = 0;
    EXPECT_EQ(lombrix_stream_open_memory(nullptr, 10, &error), nullptr);
    EXPECT_EQ(error, LOMBRIX_STREAM_ERR_BAD_ARGUMENT);

    lombrix_stream_info info{};
    uint8_t byte = 0;
    EXPECT_EQ(lombrix_stream_read(nullptr, &byte, 1), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(lombrix_stream_get_info(nullptr, &info), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(lombrix_stream_seek(nullptr, 0), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    // A request has no error code for a missing stream: it answers 0, unlike the calls above.
    EXPECT_EQ(lombrix_stream_request(nullptr, LOMBRIX_REQUEST_DURATION_MS, 0), 0);
    lombrix_stream_close(nullptr);

    StreamPtr stream = openFile(dir.write("ok.mp3", layer3Stream({128}, 10)));
    ASSERT_TRUE(stream);
    EXPECT_EQ(lombrix_stream_read(stream.get(), nullptr, 1), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    // Asking for no bytes answers 0 although the stream isn't at its end, so a reader that takes 0
    // for the end must ask for at least one byte.
    EXPECT_EQ(lombrix_stream_read(stream.get(), &byte, 0), 0);
    EXPECT_EQ(lombrix_stream_get_info(stream.get(), nullptr), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
    // A negative target is an error, whereas one past the end is accepted and lands on the end.
    EXPECT_EQ(lombrix_stream_seek(stream.get(), -1), LOMBRIX_STREAM_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace lombrix_test
