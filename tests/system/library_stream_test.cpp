// SPDX-License-Identifier: MIT
// The library decoding through the system layer: a multiplexed file, a
// tagged file and a fed stream give the PCM of the plain stream, and a seek
// followed by RestartPlayback resumes at the frame holding the time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/test_hooks.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "system_layer_fixture.h"
#include "velophon.h"

namespace lombrix_test {
namespace {

using Pcm = std::vector<int16_t>;

class LibraryStream : public SystemLayerTest {
protected:
    void SetUp() override
    {
        SystemLayerTest::SetUp();
        // An unpaced device, so that preparing succeeds; the PCM is taken by decoding to a file.
        setenv("VELOPHON_OUTPUT", "null:fast", 1);
        velophon::platform::reselectOutputBackend();
        loadLibrary();
        pcmPath = dir.write("pcm", {});
    }
    static void loadLibrary()
    {
        velophon::restoreLoadState();
        velophon::bindSystemLayer(velophon::lombrixSystemLayer());
        velophon::libraryEntry(velophon::processAttach);
    }
    // The synthesis keeps its history from stream to stream: each stream compared
    // starts from the library as loaded.
    static void reloadLibrary()
    {
        velophon::libraryEntry(velophon::processDetach);
        loadLibrary();
    }
    void TearDown() override
    {
        velophon::libraryEntry(velophon::processDetach);
        unsetenv("VELOPHON_OUTPUT");
        velophon::platform::reselectOutputBackend();
        SystemLayerTest::TearDown();
    }

    // Decodes the current stream to its end (after PreparePlayback) and answers its PCM.
    Pcm decodeToEnd()
    {
        const int fd = open(pcmPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        EXPECT_GE(fd, 0);
        for (int blocks = 0; !Control(VELOPHON_CMD_END_REACHED, 0) && blocks < 100000; ++blocks) {
            Control(VELOPHON_CMD_DECODE_TO_FILE, fd);
        }
        close(fd);
        return pcmOf(pcmPath);
    }
    Pcm decodeBlocks(int blocks)
    {
        const int fd = open(pcmPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        for (int i = 0; i < blocks; ++i) Control(VELOPHON_CMD_DECODE_TO_FILE, fd);
        close(fd);
        return pcmOf(pcmPath);
    }
    static Pcm pcmOf(const std::string& path)
    {
        const Bytes bytes = velophon::test::readFile(path);
        Pcm pcm(bytes.size() / 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return pcm;
    }
    Pcm decodePath(const std::string& path)
    {
        reloadLibrary();
        EXPECT_GT(OpenStream(path.c_str()), 0) << path;
        EXPECT_EQ(PreparePlayback(0), 1);
        Pcm pcm = decodeToEnd();
        StopStream();
        return pcm;
    }

    std::string pcmPath;
};

TEST_F(LibraryStream, MultiplexedAndTaggedFilesDecodeAsThePlainStream)
{
    for (const char* name : {"l2-fl13.bit", "l3-si.bit"}) {
        const Bytes stream = conformanceStream(name);
        if (stream.empty()) GTEST_SKIP() << "conformance stream " << name << " is absent";
        const Pcm plain = decodePath(dir.write("plain", stream));
        ASSERT_GT(plain.size(), 10000u) << name;

        Bytes tagBody(1500, 0);  // a chain of Layer I headers inside the tag
        for (size_t at : {10u, 426u}) {
            const uint8_t h[4] = {0xFF, 0xFF, 0x90, 0x04};  // 128 kbit/s, 44.1 kHz: 416 bytes
            std::copy(h, h + 4, tagBody.begin() + static_cast<long>(at));
        }
        EXPECT_EQ(decodePath(dir.write("id3v2", concat({id3v2Tag(tagBody), stream}))), plain) << name;
        EXPECT_EQ(decodePath(dir.write("trailing", concat({stream, apeTag(true), id3v1Tag()}))), plain)
            << name;
        EXPECT_EQ(decodePath(dir.write("mux1", multiplex(stream, {false, {1, 377, 2048, 5, 1500}, true}))),
                  plain)
            << name;
        EXPECT_EQ(decodePath(dir.write("mux2", multiplex(stream, {true, {999, 2}, true}))), plain) << name;
    }
}

TEST_F(LibraryStream, ExportsThatReadAnswerAtOnceBeforeAnyStream)
{
    // Nothing is opened or attached: no read may wait for a feed that nobody sends.
    const int fd = open(pcmPath.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PreparePlayback(0), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_DUMP_BLOCK, fd), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_DUMP_FROM_SYNC, fd), 0);
    close(fd);
}

TEST_F(LibraryStream, FedStreamDecodesAsTheFile)
{
    const Bytes stream = conformanceStream("l2-fl13.bit");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl13.bit is absent";
    const Pcm plain = decodePath(dir.write("plain", stream));
    for (size_t chunk : {1u, 7u, 2048u, 5000u}) {
        sysCloseStream();
        lombrixFeedReset();
        reloadLibrary();
        AttachStream(0);
        std::thread feeder([&] {
            for (size_t at = 0; at < stream.size(); at += chunk) {
                lombrixFeed(stream.data() + at, std::min(chunk, stream.size() - at));
            }
            lombrixFeedEnd();
        });
        EXPECT_EQ(PreparePlayback(0), 1);
        const Pcm fed = decodeToEnd();
        feeder.join();
        StopStream();
        EXPECT_EQ(fed, plain) << "chunks of " << chunk;
    }
}

// Tagged files and system streams, by path and fed in chunks of every size:
// each gives exactly the PCM of the plain stream.
TEST_F(LibraryStream, TaggedAndMultiplexedStreamsDecodeAsThePlainOneByPathAndFed)
{
    const Bytes stream = conformanceStream("l3-si.bit");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-si.bit is absent";
    const Pcm plain = decodePath(dir.write("plain", stream));
    ASSERT_GT(plain.size(), 10000u);

    Bytes body(2000, 'a');  // a chain of two Layer I headers inside the tag
    for (size_t at : {100u, 516u}) {
        const uint8_t h[4] = {0xFF, 0xFF, 0x90, 0x04};  // 128 kbit/s, 44.1 kHz: 416 bytes
        std::copy(h, h + 4, body.begin() + static_cast<long>(at));
    }
    // A cover picture full of headers of the stream's own kind, a frame length apart.
    Bytes picture(30000, 0x5A);
    const size_t frameLength = frameStarts(stream)[1];
    for (size_t at = 7; at + 4 <= picture.size(); at += frameLength) {
        std::copy(stream.begin(), stream.begin() + 4, picture.begin() + static_cast<long>(at));
    }
    auto withSize = [&](Bytes tag, std::initializer_list<uint8_t> size) {
        std::copy(size.begin(), size.end(), tag.begin() + 6);
        return tag;
    };
    Bytes unknownVersion = id3v2Tag(body);
    unknownVersion[3] = 5;
    Bytes manyItems = apeTag(true);  // an APE tag larger than what a trailing ID3v1 and footer hold
    const struct Case {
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
        {"cover-picture", concat({id3v2Tag(picture), stream, id3v1Tag()})},
        {"padded-id3v2", concat({id3v2Tag(concat({body, Bytes(700, 0)})), Bytes(300, 0), stream})},
        {"junk-before-id3v2", concat({Bytes(2, 0), id3v2Tag(body), stream})},
        {"id3v2-size-too-small", concat({withSize(id3v2Tag(body), {0, 0, 0, 100}), stream})},
        {"id3v2-size-zero", concat({withSize(id3v2Tag(body), {0, 0, 0, 0}), stream})},
        {"id3v2-size-not-synchsafe", concat({withSize(id3v2Tag(body), {0, 0, 0x87, 0xD0}), stream})},
        {"id3v2-unknown-version", concat({unknownVersion, stream})},
        {"mpeg1-system", multiplex(stream, {false, {1, 377, 2048, 5, 1500}, true})},
        {"mpeg2-program", multiplex(stream, {true, {999, 2}, true})},
        {"vcd-sectors", multiplex(stream, {false, {2010}, true, true})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodePath(dir.write(c.name, c.file)), plain) << c.name << " by path";
        for (size_t chunk : {1u, 7u, 2048u, 5000u}) {
            sysCloseStream();
            lombrixFeedReset();
            reloadLibrary();
            AttachStream(0);
            std::thread feeder([&] {
                for (size_t at = 0; at < c.file.size(); at += chunk) {
                    lombrixFeed(c.file.data() + at, std::min(chunk, c.file.size() - at));
                }
                lombrixFeedEnd();
            });
            EXPECT_EQ(PreparePlayback(0), 1);
            const Pcm fed = decodeToEnd();
            feeder.join();
            StopStream();
            EXPECT_EQ(fed, plain) << c.name << " fed in chunks of " << chunk;
        }
    }
}

TEST_F(LibraryStream, SeekThenRestartResumesAtTheFrameHoldingTheTime)
{
    // Layer II: every frame decodes on its own, so the PCM from the frame after
    // the resumed one on equals that of an uninterrupted decode.
    const Bytes stream = conformanceStream("l2-fl10.bit");  // 32 kHz, stereo, 1152 samples a frame
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10.bit is absent";
    const std::vector<size_t> starts = frameStarts(stream);
    const std::string path = dir.write("plain", stream);
    const Pcm whole = decodePath(path);
    constexpr size_t frameValues = 2 * 1152;
    constexpr int64_t frameMicros = 1152LL * 1000000 / 32000;  // 36 ms

    for (intptr_t ms : {300, 720, 1333}) {
        ASSERT_GT(OpenStream(path.c_str()), 0);
        ASSERT_EQ(PreparePlayback(0), 1);
        decodeBlocks(3);
        HaltOutput();
        const intptr_t reached = StreamRequest(LOMBRIX_REQUEST_SEEK_MS, ms);
        const intptr_t position = StreamRequest(LOMBRIX_REQUEST_BYTE_POSITION, 0);
        RestartPlayback();
        const Pcm resumed = decodeToEnd();
        StopStream();

        auto it = std::find(starts.begin(), starts.end(), static_cast<size_t>(position));
        ASSERT_NE(it, starts.end()) << ms << " ms";
        const auto k = static_cast<size_t>(it - starts.begin());
        EXPECT_LE(std::abs(static_cast<int64_t>(k) * frameMicros - ms * 1000), frameMicros) << ms << " ms";
        EXPECT_LE(std::abs(static_cast<int64_t>(reached) * 1000 - static_cast<int64_t>(k) * frameMicros),
                  1000);
        ASSERT_EQ(resumed.size(), whole.size() - k * frameValues) << ms << " ms";
        EXPECT_TRUE(std::equal(resumed.begin() + frameValues, resumed.end(),
                               whole.begin() + static_cast<long>((k + 1) * frameValues)))
            << ms << " ms";
    }
}

TEST_F(LibraryStream, SeeksAreFollowedByTheContinuousDecodeFromTheFrameHoldingTheTime)
{
    // Layer III: the frames before the one reached are decoded again (the
    // reservoir, the overlap and the synthesis history), so nothing differs.
    constexpr int64_t rate = 44100, frameSamples = 1152;
    constexpr size_t frameValues = 2 * frameSamples;
    std::mt19937 random(7);
    for (const char* name :
         {"l3-cbr-info.mp3", "l3-vbr-xing.mp3", "l3-vbr-no-header.mp3", "l2-unpadded.mp2"}) {
        const std::string path = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/" + name;
        const Pcm whole = decodePath(path);
        ASSERT_EQ(whole.size() % frameValues, 0u) << name;
        const auto frames = static_cast<int64_t>(whole.size() / frameValues);
        for (int i = 0; i < 10; ++i) {
            const int64_t ms =
                std::uniform_int_distribution<int64_t>(0, frames * frameSamples * 1000 / rate - 1)(random);
            const int64_t k = ms * rate / (frameSamples * 1000);
            ASSERT_GT(OpenStream(path.c_str()), 0);
            ASSERT_EQ(PreparePlayback(0), 1);
            decodeBlocks(3);
            HaltOutput();
            EXPECT_EQ(StreamRequest(LOMBRIX_REQUEST_SEEK_MS, ms), k * frameSamples * 1000 / rate) << name;
            RestartPlayback();
            const Pcm resumed = decodeToEnd();
            StopStream();
            ASSERT_EQ(resumed.size(), whole.size() - static_cast<size_t>(k) * frameValues)
                << name << " at " << ms;
            EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), whole.begin() + k * frameValues))
                << name << " at " << ms << " ms (frame " << k << ")";
        }
    }
}

// A FIFO opened by path is read once as it comes, like a fed stream: its tags
// are skipped and its PCM is the file's; the duration is unknown until the end
// and seeks are refused. One that has no writer opens at once and closes.
TEST_F(LibraryStream, FifoOpenedByPathDecodesAsTheFile)
{
    const Bytes stream = conformanceStream("l3-si.bit");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-si.bit is absent";
    const Bytes file = concat({id3v2Tag(Bytes(3000, 0xFF), true), stream, apeTag(true), id3v1Tag()});
    const std::string tagged = dir.write("tagged", file);
    const Pcm whole = decodePath(tagged);
    ASSERT_GT(whole.size(), 10000u);
    ASSERT_GT(OpenStream(tagged.c_str()), 0);
    const intptr_t duration = StreamRequest(LOMBRIX_REQUEST_DURATION_MS, 0);
    StopStream();
    ASSERT_GT(duration, 0);

    const std::string fifo = dir.write("fifo", {});
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    void (*previousPipe)(int) = signal(SIGPIPE, SIG_IGN);  // a refused open closes the reading end
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the library to open the FIFO
        if (fd < 0) return;
        for (size_t at = 0; at < file.size(); at += 5000) {
            if (write(fd, file.data() + at, std::min<size_t>(5000, file.size() - at)) < 0) break;
        }
        close(fd);
    });
    reloadLibrary();
    const int32_t handle = OpenStream(fifo.c_str());
    EXPECT_GT(handle, 0);
    if (handle <= 0) close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // frees the writer's open
    EXPECT_EQ(StreamRequest(LOMBRIX_REQUEST_SEEK_MS, 1000), -1);
    EXPECT_EQ(StreamRequest(LOMBRIX_REQUEST_DURATION_MS, 0), -1);
    EXPECT_EQ(PreparePlayback(0), 1);
    const Pcm read = decodeToEnd();
    writer.join();
    EXPECT_EQ(read, whole);
    EXPECT_EQ(StreamRequest(LOMBRIX_REQUEST_DURATION_MS, 0), duration) << "at the end";
    StopStream();
    signal(SIGPIPE, previousPipe);

    reloadLibrary();
    EXPECT_GT(OpenStream(fifo.c_str()), 0) << "no writer";
    StopStream();
}

TEST_F(LibraryStream, ASeekSoundsAtOnceOnTheDevice)
{
    // On the scripted device nothing plays until its clock is advanced: the
    // first buffer queued after the seek is the first sound after the key,
    // and it must be there before the clock moves on (no silence), holding
    // the continuous decode from the frame reached.
    const std::string path = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/l3-vbr-xing.mp3";
    const Pcm whole = decodePath(path);
    constexpr size_t frameValues = 2 * 1152;
    velophon::platform::installScriptedDevices({velophon::platform::ScriptedDeviceSetup{}});
    ASSERT_GT(OpenStream(path.c_str()), 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    ASSERT_EQ(StartPlayback(), 1);
    lombrixWaitScheduledFills();
    HaltOutput();
    const size_t writesBefore = velophon::platform::scriptedWrites().size();
    const size_t k = 1500 * 44100 / (1152 * 1000);  // the frame holding 1.5 s
    EXPECT_EQ(StreamRequest(LOMBRIX_REQUEST_SEEK_MS, 1500), static_cast<intptr_t>(k * 1152 * 1000 / 44100));
    RestartPlayback();
    lombrixWaitScheduledFills();
    const std::vector<velophon::platform::ScriptedWriteRecord> writes = velophon::platform::scriptedWrites();
    ASSERT_GT(writes.size(), writesBefore);
    const std::vector<uint8_t>& first = writes[writesBefore].bytes;
    ASSERT_EQ(first.size(), 2 * frameValues);
    Pcm played(frameValues);
    for (size_t i = 0; i < frameValues; ++i)
        played[i] = static_cast<int16_t>(first[2 * i] | (first[2 * i + 1] << 8));
    EXPECT_TRUE(std::equal(played.begin(), played.end(), whole.begin() + static_cast<long>(k * frameValues)));
    EXPECT_EQ(GetPlayPosition(), 0u);
    velophon::platform::advanceScriptedClock(1152);
    EXPECT_EQ(GetPlayPosition(), 1152u * 4) << "the device ran dry after the seek";
    StopStream();
    velophon::platform::removeScriptedDevices();
}

}  // namespace
}  // namespace lombrix_test
