// SPDX-License-Identifier: MIT
// Decoder handles: many at once on many threads, the same samples from a
// file, memory and a feed in any pieces, seeks that give the continuous
// decode's samples, every error reported with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handle_support.h"
#include "support/test_files.h"
#include "velophon_decoder.h"

namespace velophon {
namespace {

using test::HandleSettings;

// Streams of each layer, one and two channels, from the reference set and
// from common encoders (with an encoder tag, with ID3 tags).
std::vector<std::string> mixedStreams()
{
    // The position in this list matters: the threaded test uses it to pair each stream with its
    // baseline and to pick its read size, and runs one thread per entry.
    return {
        test::conformanceStream("l1-fl4"),              // Layer I, one channel
        test::conformanceStream("l1-fl2"),              // Layer I, two
        test::conformanceStream("l2-fl13"),             // Layer II, one
        test::conformanceStream("l2-fl11"),             // Layer II, two
        test::conformanceStream("l3-si_huff"),          // Layer III, one
        test::conformanceStream("l3-hecommon"),         // Layer III, two
        test::gaplessFixture("44100-2-vbr-44100.mp3"),  // lame VBR with its tag
        test::dataFixture("l3-22050-stereo-cbr.mp3"),   // a lower rate
    };
}

// Probes for a single file as a sign that the whole reference set is there. Callers either skip
// the test or leave out the cases that need the set, so a checkout without it still runs the rest.
bool haveConformance()
{
    return test::fileExists(test::conformanceStream("l1-fl4"));
}

// Decodes each stream alone first, through a handle and through the exports, then all at once, one
// handle per thread. State shared between handles would show up as samples that differ from the
// baseline.
TEST(DecoderHandles, EightOnEightThreadsGiveWhatEachGivesAloneAndWhatTheExportsGive)
{
    // Six of the eight streams come from the reference set, so the whole test is skipped without
    // it.
    if (!haveConformance()) GTEST_SKIP() << "no conformance streams in " << test::conformanceDir();
    const std::vector<std::string> streams = mixedStreams();
    std::vector<std::vector<int16_t>> alone;
    for (const std::string& path : streams) {
        // The baselines are finished before any thread starts, so nothing else is decoding while
        // they are made.
        alone.push_back(test::decodeFileThroughHandle(path));
        EXPECT_EQ(alone.back(), test::decodeFileThroughExports(path)) << path;
        // An empty baseline would match a thread that produced nothing, so the test stops here if
        // one turns up.
        ASSERT_FALSE(alone.back().empty()) << path;
    }
    // Each thread decodes its stream in reads of a size of its own, twice.
    std::vector<std::vector<int16_t>> together(streams.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < streams.size(); ++k) {
        // `k` is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below. Each thread
        // writes only together[k], and the vector is sized beforehand and never resized, so no
        // lock is needed.
        threads.emplace_back([&, k] {
            int error = 0;
            for (int pass = 0; pass < 2; ++pass) {
                velophon_decoder* decoder = velophon_open_file(streams[k].c_str(), &error);
                // gtest assertions are kept out of the threads. A failed open on the first pass
                // leaves together[k] empty, and the comparison after the join reports it.
                if (decoder == nullptr) return;
                // The read size grows with the index, from 100 for the first stream to 100 + 333 *
                // 7 = 2431 for the eighth, so the threads fall out of step with each other.
                std::vector<int16_t> pcm = test::readAllS16(decoder, 100 + 333 * k);
                velophon_close(decoder);
                // The first pass stores its samples. The second leaves them alone if it decoded
                // the same, and otherwise empties them, so a difference between passes also fails
                // the final comparison.
                if (pass == 0 || pcm != together[k]) together[k] = pass == 0 ? pcm : std::vector<int16_t>{};
            }
        });
    }
    // Results may be read only after every thread has ended; the join also makes their writes
    // visible here.
    for (std::thread& thread : threads) thread.join();
    for (size_t k = 0; k < streams.size(); ++k) EXPECT_EQ(together[k], alone[k]) << streams[k];
}

// Fed in pieces of `chunk` bytes from one thread, each NEED_MORE answered by
// feeding the next piece, and the end fed after the last.
std::vector<int16_t> decodeFed(const std::vector<uint8_t>& bytes, size_t chunk,
                               const HandleSettings& settings, int* failure = nullptr)
{
    // Starts at a value that is not VELOPHON_OK, so the check below proves that the open wrote the
    // code itself.
    int error = 1;
    velophon_decoder* decoder = velophon_open_feed(&error);
    EXPECT_EQ(error, VELOPHON_OK);
    // Settings must precede the loop, as they are refused once a read has returned samples.
    test::applyHandleSettings(decoder, settings);
    std::vector<int16_t> pcm;
    // Room for 1000 frames of two channels, the amount each read below asks for.
    std::vector<int16_t> buffer(2 * 1000);
    // Counts the bytes handed over, and doubles as a flag: bytes.size() + 1 means the end has been
    // fed too. Ten bytes in pieces of 7 take it through 0, 7, 10 and then 11.
    size_t fed = 0;
    int channels = 0;
    for (;;) {
        const long got = velophon_read_s16(decoder, buffer.data(), 1000);
        if (got == VELOPHON_ERR_NEED_MORE) {
            EXPECT_LT(fed, bytes.size() + 1) << "asked for more after the end was fed";
            // Empty input lands here on the first request, so the end is fed without any data
            // before it.
            if (fed >= bytes.size()) {
                EXPECT_EQ(velophon_feed_end(decoder), VELOPHON_OK);
                fed = bytes.size() + 1;
                continue;
            }
            // The last piece is cut to what is left: with ten bytes and pieces of 7, the second is
            // 3 bytes long.
            const size_t piece = std::min(chunk, bytes.size() - fed);
            EXPECT_EQ(velophon_feed(decoder, bytes.data() + fed, piece), VELOPHON_OK);
            fed += piece;
            continue;
        }
        // An error ends the decode. A caller that expects one passes `failure` and gets the code;
        // for the others it counts as a test failure. Samples read before the error are still
        // returned.
        if (got < 0) {
            if (failure != nullptr) {
                *failure = static_cast<int>(got);
            } else {
                ADD_FAILURE() << velophon_strerror(static_cast<int>(got));
            }
            break;
        }
        if (got == 0) break;
        // The channel count is asked for only once samples have come out, because a fed decoder
        // cannot tell its format before it has enough bytes. It is needed below, where `got`
        // counts frames: 1000 stereo frames add 2000 values to `pcm`.
        if (channels == 0) {
            velophon_format format{};
            EXPECT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
            channels = format.channels;
        }
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got * channels);
    }
    velophon_close(decoder);
    return pcm;
}

// Decodes a whole buffer in reads of 777 frames, a size that differs from the 1000 of the fed
// decode, so equal results also show that the read size does not matter.
std::vector<int16_t> decodeMemory(const std::vector<uint8_t>& bytes, const HandleSettings& settings)
{
    int error = 1;
    velophon_decoder* decoder = velophon_open_memory(bytes.data(), bytes.size(), &error);
    // An EXPECT with an early return, since gtest's ASSERT macros need a function that returns
    // void. The empty result then fails the caller's comparison.
    EXPECT_NE(decoder, nullptr) << velophon_strerror(error);
    if (decoder == nullptr) return {};
    test::applyHandleSettings(decoder, settings);
    std::vector<int16_t> pcm = test::readAllS16(decoder, 777);
    velophon_close(decoder);
    return pcm;
}

// One row of the input tables of the two tests below; `name` only labels failures, and `settings`
// must be applied to every decode being compared.
struct InputCase {
    const char* name;
    std::string path;
    HandleSettings settings;
};

// The decode from a file is the reference. Memory and each feed size must reproduce it under the
// same settings, so a new case needs only a path and settings.
TEST(DecoderHandles, FileMemoryAndFeedGiveTheSamePcmInPiecesOfAnySize)
{
    // Both streams that use these settings have one channel, so the mix is asked for where there
    // is nothing to mix.
    HandleSettings halfMix;
    halfMix.halfRate = true;
    halfMix.channels = VELOPHON_DECODER_MIX;
    HandleSettings untrimmed;
    untrimmed.gapless = false;
    const std::string robustness = test::conformanceDir() + "/robustness/";
    std::vector<InputCase> cases = {
        {"lame VBR, gapless", test::gaplessFixture("44100-2-vbr-44100.mp3"), {}},
        {"lame VBR, untrimmed", test::gaplessFixture("44100-2-vbr-44100.mp3"), untrimmed},
        {"lame mono CBR, half rate", test::gaplessFixture("32000-1-cbr-10001.mp3"), halfMix},
        {"Layer II, mixed at half rate", test::dataFixture("l2-16000-mono-vbr.mp2"), halfMix},
    };
    if (haveConformance()) {
        cases.push_back({"Layer I", test::conformanceStream("l1-fl1"), {}});
        cases.push_back({"ID3v2 tag", robustness + "l3-nonstandard-id3v2.bit", {}});
        cases.push_back({"ID3v1 and APE tags", robustness + "l3-nonstandard-id3v1-apetag.bit", {}});
    }
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = test::readFile(c.path);
        const std::vector<int16_t> fromFile = test::decodeFileThroughHandle(c.path, c.settings);
        // Without this, inputs that all decode to nothing would count as equal.
        ASSERT_FALSE(fromFile.empty());
        EXPECT_EQ(decodeMemory(bytes, c.settings), fromFile);
        // Pieces of one byte split every header and frame across feeds, and 7 moves the cuts
        // around within them. The larger sizes bring more of the stream per feed. The result must
        // not depend on where the cuts fall.
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{2048}, size_t{5000}}) {
            SCOPED_TRACE("pieces of " + std::to_string(chunk));
            EXPECT_EQ(decodeFed(bytes, chunk, c.settings), fromFile);
        }
    }
}

TEST(DecoderHandles, ASystemStreamIsDemultiplexedFromAFileOrMemoryAndRefusedWhenFed)
{
    for (const char* name : {"system/mpeg1-system-l2.mpg", "system/mpeg2-program-l3.mpg"}) {
        SCOPED_TRACE(name);
        const std::vector<int16_t> fromFile = test::decodeFileThroughHandle(test::dataFixture(name));
        // Guards the comparison with memory: both paths failing alike would otherwise pass with
        // little or no output.
        EXPECT_GT(fromFile.size(), 10000u);
        EXPECT_EQ(decodeMemory(test::readFile(test::dataFixture(name)), {}), fromFile);
        int failure = 0;
        // Passing `failure` turns the expected refusal into a recorded code. The output must be
        // empty as well, so the refusal has to come before any sample.
        EXPECT_TRUE(decodeFed(test::readFile(test::dataFixture(name)), 2048, {}, &failure).empty());
        EXPECT_EQ(failure, VELOPHON_ERR_NOT_MPEG);
    }
}

TEST(DecoderHandles, AFedPackHeaderIsRefusedAndAnEmptyFeedIsAnEmptyStream)
{
    // With pieces of 7, the first feed holds the whole four-byte start code, and the other 3 bytes
    // follow only if the decoder asks for more.
    const std::vector<uint8_t> pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01};
    int failure = 0;
    EXPECT_TRUE(decodeFed(pack, 7, {}, &failure).empty());
    EXPECT_EQ(failure, VELOPHON_ERR_NOT_MPEG);
    // decodeFed writes the code only on an error, so the value of the previous call has to be
    // cleared first.
    failure = 0;
    EXPECT_TRUE(decodeFed({}, 7, {}, &failure).empty());
    // Empty output alone would not tell an empty stream from a refused one; the untouched 0 shows
    // that the read ended normally.
    EXPECT_EQ(failure, 0);
    // A leading tag whose size runs past the end of what is fed dropped
    // bytes that may be audio: no stream was found, not an empty one.
    std::vector<uint8_t> cut = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0};
    const std::vector<uint8_t> frames = test::readFile(test::gaplessFixture("44100-1-cbr-1.mp3"));
    // ID3v2 sizes carry seven bits per byte, so this tag claims 0x10 * 128 = 2048 bytes after its
    // ten-byte header, more than the frames appended here.
    cut.insert(cut.end(), frames.begin(), frames.end());
    // Pieces of 7 cut the ten-byte tag header itself in two, while 5000 delivers the tag and the
    // frames in one feed.
    for (size_t chunk : {size_t{7}, size_t{5000}}) {
        failure = 0;
        EXPECT_TRUE(decodeFed(cut, chunk, {}, &failure).empty());
        EXPECT_EQ(failure, VELOPHON_ERR_NOT_MPEG);
    }
}

// The format before a read, and the length: the samples that come out.
TEST(DecoderHandles, TheFormatIsKnownAtOpenAndTheLengthIsWhatComesOut)
{
    struct Case {
        const char* file;
        bool gapless;
        bool halfRate;
        int channels;
        int64_t length;  // -1: as many as are read
    };
    // For the gapless rows at full rate, the expected length is the last number in the file name.
    // The untrimmed and half-rate rows use -1 and check only that the announced length agrees with
    // what is read.
    const Case cases[] = {
        {"44100-2-cbr-44100.mp3", true, false, 2, 44100}, {"44100-2-cbr-575.mp3", true, false, 2, 575},
        {"44100-1-cbr-1.mp3", true, false, 1, 1},         {"48000-2-vbr-9999.mp3", true, false, 2, 9999},
        {"32000-1-cbr-10001.mp3", true, true, 1, -1},     {"44100-2-cbr-44100.mp3", false, false, 2, -1},
        {"44100-2-cbr-44100.mp3", false, true, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.gapless ? " gapless" : "") + (c.halfRate ? " half rate" : ""));
        int error = 1;
        velophon_decoder* decoder = velophon_open_file(test::gaplessFixture(c.file).c_str(), &error);
        ASSERT_NE(decoder, nullptr) << velophon_strerror(error);
        HandleSettings settings;
        settings.gapless = c.gapless;
        settings.halfRate = c.halfRate;
        // Applied before the format is asked for, since trimming and half rate change the length
        // it announces.
        test::applyHandleSettings(decoder, settings);
        velophon_format format{};
        ASSERT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
        EXPECT_EQ(format.version, 1);
        EXPECT_EQ(format.layer, 3);
        EXPECT_EQ(format.channels, c.channels);
        const std::vector<int16_t> pcm = test::readAllS16(decoder);
        // `pcm` holds interleaved values, so dividing by the channels gives frames, the unit of
        // both the length and the position.
        const int64_t frames = static_cast<int64_t>(pcm.size()) / c.channels;
        if (c.length >= 0) {
            EXPECT_EQ(frames, c.length);
        }
        // `format` was filled before the first read, so this compares a promise with the outcome.
        EXPECT_EQ(format.length, frames);
        EXPECT_EQ(velophon_tell(decoder), frames);
        velophon_close(decoder);
    }
}

// The float and 24-bit reads: the 16-bit values scaled without the precise
// synthesis; with it, its floats, of which the 16-bit read is the rounding.
TEST(DecoderHandles, FloatAnd24BitReadsFollowTheSynthesisChosen)
{
    const std::string path = test::gaplessFixture("44100-2-cbr-576.mp3");
    const std::vector<int16_t> fixed = test::decodeFileThroughHandle(path);
    HandleSettings precise;
    precise.precise = true;
    const std::vector<int16_t> preciseS16 = test::decodeFileThroughHandle(path, precise);
    // The loop below uses one index for both vectors, so their sizes must agree before it runs.
    ASSERT_EQ(preciseS16.size(), fixed.size());
    // Shows that the setting has an effect; if it were ignored, the precise half of this test
    // would only repeat the fixed-point half.
    EXPECT_NE(preciseS16, fixed);
    EXPECT_EQ(preciseS16, test::decodeFileThroughExports(path, precise));

    for (bool usePrecise : {false, true}) {
        SCOPED_TRACE(usePrecise ? "precise" : "fixed point");
        for (bool wide : {false, true}) {
            // Each combination opens a handle of its own, because the synthesis can be chosen only
            // before the first read and each read must start at the first sample.
            velophon_decoder* decoder = velophon_open_file(path.c_str(), nullptr);
            ASSERT_NE(decoder, nullptr);
            velophon_set_precise(decoder, usePrecise);
            // Two spare values make room for one stereo frame more than the stream has. The read
            // below asks for that extra frame, 577 if there are 576, and must return only the real
            // ones.
            std::vector<float> floats(fixed.size() + 2);
            std::vector<int32_t> s24(fixed.size() + 2);
            const long got = wide ? velophon_read_s24(decoder, s24.data(), fixed.size() / 2 + 1)
                                  : velophon_read_f32(decoder, floats.data(), fixed.size() / 2 + 1);
            ASSERT_EQ(got, static_cast<long>(fixed.size() / 2));
            const std::vector<int16_t>& sixteen = usePrecise ? preciseS16 : fixed;
            for (size_t i = 0; i < fixed.size(); ++i) {
                // Exact equality is right here: 16-bit values times 256 or divided by 32768 fit a
                // float without rounding. A sample of -3 becomes -768 in 24 bits and -3/32768 as a
                // float.
                if (!usePrecise) {
                    ASSERT_EQ(wide ? static_cast<float>(s24[i]) : floats[i] * 32768.0f,
                              wide ? sixteen[i] * 256.0f : static_cast<float>(sixteen[i]))
                        << i;
                } else {
                    // Brought back to 16-bit units, where rounding may move a value by at most
                    // half a step. A 24-bit 25702 is about 100.4 and its 16-bit value 100, a
                    // distance of 0.4. The extra 1e-3 leaves room for floating-point error.
                    const double value = wide ? s24[i] / 256.0 : static_cast<double>(floats[i]) * 32768.0;
                    ASSERT_LE(std::fabs(value - sixteen[i]), 0.5 + 1e-3) << i;
                }
            }
            velophon_close(decoder);
        }
    }
}

// A continuous decode, then seeks to samples across the stream (the first,
// inside the first frames, the middle, the last, past the end): each gives
// exactly the continuous decode from there on.
TEST(DecoderHandles, SeeksGiveExactlyTheContinuousDecodesSamples)
{
    HandleSettings untrimmed;
    untrimmed.gapless = false;
    HandleSettings half;
    half.halfRate = true;
    HandleSettings left;
    left.channels = VELOPHON_DECODER_LEFT;
    HandleSettings precise;
    precise.precise = true;
    std::vector<InputCase> cases = {
        {"lame VBR, precise", test::gaplessFixture("48000-2-vbr-9999.mp3"), precise},
        {"lame CBR, gapless", test::gaplessFixture("44100-2-cbr-44100.mp3"), {}},
        {"lame CBR, untrimmed", test::gaplessFixture("44100-2-cbr-44100.mp3"), untrimmed},
        {"lame VBR, half rate", test::gaplessFixture("44100-2-vbr-44100.mp3"), half},
        {"lame mono 32 kHz", test::gaplessFixture("32000-1-cbr-10001.mp3"), {}},
        {"Layer II at a lower rate, left", test::dataFixture("l2-22050-stereo-cbr.mp2"), left},
        {"Layer III at 8 kHz", test::dataFixture("l3-8000-stereo-vbr.mp3"), {}},
    };
    if (haveConformance()) {
        cases.push_back({"Layer I", test::conformanceStream("l1-fl2"), {}});
        cases.push_back({"Layer II", test::conformanceStream("l2-fl12"), half});
        cases.push_back({"Layer III reservoir", test::conformanceStream("l3-si_block"), {}});
    }
    // A fixed seed gives the same targets on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(19);
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference uses the same settings as the seeking handle, since they decide the rate,
        // the channels and the trimming that sample positions refer to.
        const std::vector<int16_t> whole = test::decodeFileThroughHandle(c.path, c.settings);
        velophon_decoder* decoder = velophon_open_file(c.path.c_str(), nullptr);
        ASSERT_NE(decoder, nullptr);
        test::applyHandleSettings(decoder, c.settings);
        velophon_format format{};
        ASSERT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
        // Channels are those of the output after the settings, which is what turns the number of
        // values into frames.
        const int64_t frames = static_cast<int64_t>(whole.size()) / format.channels;
        // 575 and 576 lie on either side of a step of 576 samples, the length of a Layer III
        // granule. `frames - 1` leaves one frame to read; the last two leave none and must still
        // be accepted.
        std::vector<int64_t> targets = {0, 1, 575, 576, 1153, frames / 2, frames - 1, frames, frames + 5000};
        for (int k = 0; k < 6; ++k)
            targets.push_back(std::uniform_int_distribution<int64_t>(0, frames - 1)(random));
        std::vector<int16_t> buffer(2 * 3000);
        // One handle serves all targets in turn, so seeks go backwards as well as forwards, and
        // out of the end of the stream. Anything kept from the earlier position would change the
        // samples.
        for (int64_t target : targets) {
            SCOPED_TRACE("sample " + std::to_string(target));
            ASSERT_EQ(velophon_seek(decoder, target), VELOPHON_OK);
            EXPECT_EQ(velophon_tell(decoder), target);
            const long got = velophon_read_s16(decoder, buffer.data(), 3000);
            // What is left after the target, limited to one read. With 9999 frames, target 0 gives
            // 3000, target 9998 gives 1, and target 14999 gives -5000, clamped to 0.
            const int64_t expected = std::clamp<int64_t>(frames - target, 0, 3000);
            ASSERT_EQ(got, expected);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got * format.channels,
                                   whole.begin() + target * format.channels));
        }
        velophon_close(decoder);
    }
}

// A stream whose mono frames are followed by stereo ones keeps the output's
// one channel through seeks made after a stereo frame was decoded: a read
// writes no more than `frames` values into the host's buffer.
TEST(DecoderHandles, ASeekKeepsTheOutputsChannels)
{
    std::vector<uint8_t> bytes = test::readFile(test::dataFixture("l2-16000-mono-vbr.mp2"));
    const std::vector<uint8_t> stereo = test::readFile(test::dataFixture("l2-16000-stereo-cbr.mp2"));
    // Joining the two files puts the change from one channel to two in the middle of a single
    // stream of one rate.
    bytes.insert(bytes.end(), stereo.begin(), stereo.end());
    velophon_decoder* decoder = velophon_open_memory(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(decoder, nullptr);
    velophon_format format{};
    ASSERT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
    ASSERT_EQ(format.channels, 1);
    constexpr int16_t untouched = 0x5A5A;
    // Twice what a one-channel read of 1000 frames needs. Two-channel output would fill the second
    // half, which stays in bounds and is seen as overwritten marker values.
    std::vector<int16_t> buffer(2 * 1000, untouched);
    long got = 0;
    // Reads to the end, so that the stereo frames at the back have been decoded before the seeks.
    // Ending with 0 shows that a change of channels, unlike a change of rate, is no error.
    while ((got = velophon_read_s16(decoder, buffer.data(), 1000)) > 0) {
    }
    ASSERT_EQ(got, 0);
    for (int64_t target : {int64_t{0}, int64_t{3000}}) {
        SCOPED_TRACE("sample " + std::to_string(target));
        // The marker has to be restored each time, or values left by an earlier read could be
        // taken for an overrun.
        std::fill(buffer.begin(), buffer.end(), untouched);
        ASSERT_EQ(velophon_seek(decoder, target), VELOPHON_OK);
        ASSERT_EQ(velophon_read_s16(decoder, buffer.data(), 1000), 1000);
        EXPECT_TRUE(
            std::all_of(buffer.begin() + 1000, buffer.end(), [](int16_t v) { return v == untouched; }));
        ASSERT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
        EXPECT_EQ(format.channels, 1);
    }
    velophon_close(decoder);
}

// What the exports' seek by time gives with gapless on (the trimmed
// stream from the sample of that time) is what a handle's seek to that
// sample gives.
TEST(DecoderHandles, SeeksLandWhereTheExportsSeeksLand)
{
    const std::string path = test::gaplessFixture("44100-2-cbr-44100.mp3");
    const std::vector<int16_t> whole = test::decodeFileThroughExports(path);
    // Handle and exports must agree on the whole stream first; only then do offsets into `whole`
    // mean the same for both.
    ASSERT_EQ(test::decodeFileThroughHandle(path), whole);
    velophon_decoder* decoder = velophon_open_file(path.c_str(), nullptr);
    ASSERT_NE(decoder, nullptr);
    for (int64_t ms : {0, 27, 500, 999}) {
        // Integer division rounds down: 27 ms is 1190.7 samples and becomes 1190, and 999 ms
        // becomes 44055.
        const int64_t sample = ms * 44100 / 1000;
        ASSERT_EQ(velophon_seek(decoder, sample), VELOPHON_OK);
        // Reads through to the end, so the rest of the stream is compared and not just the first
        // samples after the seek. At 27 ms of 44100 frames that is 2 * (44100 - 1190) = 85820
        // values.
        std::vector<int16_t> rest = test::readAllS16(decoder);
        ASSERT_EQ(rest.size(), whole.size() - 2 * sample) << ms << " ms";
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + 2 * sample)) << ms << " ms";
    }
    velophon_close(decoder);
}

TEST(DecoderHandles, EveryErrorPathAnswersItsCode)
{
    const std::string path = test::gaplessFixture("44100-2-cbr-576.mp3");
    int error = 0;
    EXPECT_EQ(velophon_open_file("/nonexistent/velophon.mp3", &error), nullptr);
    EXPECT_EQ(error, VELOPHON_ERR_OPEN);
    EXPECT_EQ(velophon_open_file(nullptr, &error), nullptr);
    EXPECT_EQ(error, VELOPHON_ERR_BAD_ARGUMENT);
    // A file that exists but holds text, to tell "cannot be opened" from "opened, but no stream
    // found".
    const std::string text = std::string(VELOPHON_SOURCE_DIR) + "/README.md";
    EXPECT_EQ(velophon_open_file(text.c_str(), &error), nullptr);
    EXPECT_EQ(error, VELOPHON_ERR_NOT_MPEG);
    // One repeated byte that is not 0xFF, with which every MPEG audio frame header begins, so no
    // header can be found in it.
    const std::vector<uint8_t> noise(5000, 0x5A);
    EXPECT_EQ(velophon_open_memory(noise.data(), noise.size(), &error), nullptr);
    EXPECT_EQ(error, VELOPHON_ERR_NOT_MPEG);
    EXPECT_EQ(velophon_open_memory(nullptr, 10, &error), nullptr);
    EXPECT_EQ(error, VELOPHON_ERR_BAD_ARGUMENT);

    // NULL decoders and buffers.
    int16_t pcm[4];
    velophon_format format{};
    EXPECT_EQ(velophon_feed(nullptr, pcm, 1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_feed_end(nullptr), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_get_format(nullptr, &format), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_read_s16(nullptr, pcm, 1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_read_f32(nullptr, nullptr, 1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_read_s24(nullptr, nullptr, 1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_seek(nullptr, 0), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_tell(nullptr), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_set_channels(nullptr, 2), VELOPHON_ERR_BAD_ARGUMENT);
    // Returns nothing to check; the call has to accept NULL and come back.
    velophon_close(nullptr);

    velophon_decoder* decoder = velophon_open_file(path.c_str(), &error);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(error, VELOPHON_OK);
    // From here the handle is valid, so each code answers the argument or the kind of decoder. The
    // read of one frame further down shows that the refused calls left it usable.
    EXPECT_EQ(velophon_get_format(decoder, nullptr), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_read_s16(decoder, nullptr, 1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_set_channels(decoder, 4), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_set_equaliser(decoder, nullptr, 3), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_seek(decoder, -1), VELOPHON_ERR_BAD_ARGUMENT);
    EXPECT_EQ(velophon_feed(decoder, pcm, 1), VELOPHON_ERR_NOT_FEED);
    EXPECT_EQ(velophon_feed_end(decoder), VELOPHON_ERR_NOT_FEED);
    // One stereo frame fills two of the four values in `pcm`. It is also the first read, which
    // closes the time for settings checked next.
    EXPECT_EQ(velophon_read_s16(decoder, pcm, 1), 1);
    // Settings take effect from the first read only.
    EXPECT_EQ(velophon_set_channels(decoder, VELOPHON_DECODER_LEFT), VELOPHON_ERR_TOO_LATE);
    EXPECT_EQ(velophon_set_half_rate(decoder, 1), VELOPHON_ERR_TOO_LATE);
    EXPECT_EQ(velophon_set_gapless(decoder, 0), VELOPHON_ERR_TOO_LATE);
    EXPECT_EQ(velophon_set_precise(decoder, 1), VELOPHON_ERR_TOO_LATE);
    velophon_close(decoder);

    decoder = velophon_open_feed(&error);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(velophon_get_format(decoder, &format), VELOPHON_ERR_NEED_MORE);
    EXPECT_EQ(velophon_read_s16(decoder, pcm, 1), VELOPHON_ERR_NEED_MORE);
    EXPECT_EQ(velophon_seek(decoder, 0), VELOPHON_ERR_CANNOT_SEEK);
    EXPECT_EQ(velophon_feed(decoder, nullptr, 1), VELOPHON_ERR_BAD_ARGUMENT);
    // A null pointer is an error only together with a size; feeding zero bytes is allowed.
    EXPECT_EQ(velophon_feed(decoder, nullptr, 0), VELOPHON_OK);
    EXPECT_EQ(velophon_feed_end(decoder), VELOPHON_OK);
    EXPECT_EQ(velophon_feed(decoder, pcm, 1), VELOPHON_ERR_FEED_ENDED);
    velophon_close(decoder);

    // A fed stream with more damaged bytes between frames than it may hold
    // while its end is not fed.
    const std::vector<uint8_t> stream = test::readFile(path);
    std::vector<uint8_t> gap(stream.begin(), stream.begin() + 600);
    gap.insert(gap.end(), VELOPHON_FEED_GAP_LIMIT * 3, 0x00);
    decoder = velophon_open_feed(&error);
    // The feed accepts all the bytes at once; the limit shows up only when reads search them for
    // the next frame.
    ASSERT_EQ(velophon_feed(decoder, gap.data(), gap.size()), VELOPHON_OK);
    long got = 0;
    std::vector<int16_t> out(2 * 2000);
    while ((got = velophon_read_s16(decoder, out.data(), 2000)) > 0) {
    }
    EXPECT_EQ(got, VELOPHON_ERR_FEED_GAP);
    // The error stays: reading again gives the same code and not a request for more bytes.
    EXPECT_EQ(velophon_read_s16(decoder, out.data(), 2000), VELOPHON_ERR_FEED_GAP);
    velophon_close(decoder);

    // Every code has a text of its own.
    std::set<std::string> texts;
    // The codes run down from 0 without holes, and the set drops repeated texts, so its size
    // equals the number of codes only if all differ. If the lowest were -3, there would be four. A
    // code added below VELOPHON_ERR_FEED_GAP needs this bound moved.
    for (int code = VELOPHON_OK; code >= VELOPHON_ERR_FEED_GAP; --code) texts.insert(velophon_strerror(code));
    EXPECT_EQ(texts.size(), static_cast<size_t>(1 - VELOPHON_ERR_FEED_GAP));
    EXPECT_STREQ(velophon_strerror(-1000), "unknown error");
}

TEST(DecoderHandles, AStreamThatChangesItsRateStopsWithAnError)
{
    velophon_decoder* decoder =
        velophon_open_file(test::dataFixture("stream-changes/44100-then-48000.mp3").c_str(), nullptr);
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> pcm(2 * 4096);
    long got = 0;
    long total = 0;
    while ((got = velophon_read_s16(decoder, pcm.data(), 4096)) > 0) total += got;
    // The open succeeds and the samples before the change are delivered; the error comes only from
    // the read that reaches it.
    EXPECT_GT(total, 0);
    EXPECT_EQ(got, VELOPHON_ERR_RATE_CHANGED);
    velophon_report report{};
    // The report can still be read after the error, and names the new rate. The next test expects
    // 0 there for a stream that keeps its rate.
    ASSERT_EQ(velophon_get_report(decoder, &report), VELOPHON_OK);
    EXPECT_EQ(report.changed_rate, 48000);
    EXPECT_EQ(velophon_get_report(decoder, nullptr), VELOPHON_ERR_BAD_ARGUMENT);
    velophon_close(decoder);
}

// Zero bytes in a stream: decoding steps over the place and says where.
TEST(DecoderHandles, TheReportCountsDamagedPlaces)
{
    std::vector<uint8_t> bytes = test::readFile(test::gaplessFixture("44100-2-cbr-44100.mp3"));
    // The zeros are inserted, not written over the stream, so the bytes on both sides stay whole
    // and a single run gives a single gap.
    bytes.insert(bytes.begin() + 9000, 700, uint8_t{0});
    velophon_decoder* decoder = velophon_open_memory(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(decoder, nullptr);
    velophon_report report{};
    // Taken before any read, so the gap counted later must come from decoding and not from the
    // open.
    ASSERT_EQ(velophon_get_report(decoder, &report), VELOPHON_OK);
    EXPECT_EQ(report.damage_gaps, 0u);
    EXPECT_FALSE(test::readAllS16(decoder).empty());
    ASSERT_EQ(velophon_get_report(decoder, &report), VELOPHON_OK);
    EXPECT_EQ(report.damage_gaps, 1u);
    EXPECT_GE(report.damage_frames, 1u);
    // 9000 bytes are longer than one Layer III frame, so the damage cannot lie in frame 0.
    EXPECT_GT(report.first_damage_frame, 0u);
    // Damage is counted apart from frames skipped as undecodable, so this stays at zero.
    EXPECT_EQ(report.skipped_frames, 0);
    EXPECT_EQ(report.changed_rate, 0);
    velophon_close(decoder);
}

}  // namespace
}  // namespace velophon
