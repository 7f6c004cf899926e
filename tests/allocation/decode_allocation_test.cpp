// SPDX-License-Identifier: MIT
// Decoding allocates nothing: every frame of streams of each layer, both
// rates and the channel selections, decoded with the global operator new
// counting. The tables are built before the first frame (at load, or when a
// stream begins); the decoding itself works in the state and on the stack.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_drivers.h"
#include "lombrix_stream.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "velophon_decoder.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The library's default forms of the others end in these (the sanitizers'
// runtimes replace the no-throw forms as well, so they are replaced here too,
// and every block comes from malloc and goes back with free).
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace velophon {
namespace {

struct AllocationCase {
    const char* stream;
    bool halfRate;
    int32_t selection;     // 0 left, 1 right, 2 stereo, 3 mixed
    int32_t precise = -1;  // the precise synthesis's output format (SampleFormat), -1 the fixed-point one
};

class DecodeAllocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(DecodeAllocation, EveryFrameDecodesWithoutAllocating)
{
    const AllocationCase& c = GetParam();
    // A conformance stream of reference/ or extended/, or an encoder fixture of tests/data/.
    const std::string name = c.stream;
    const std::string path = name.rfind("data/", 0) == 0 ? std::string(VELOPHON_SOURCE_DIR) + "/tests/" + name
                             : name.find('/') != std::string::npos
                                 ? test::conformanceDir() + "/" + name + ".bit"
                                 : test::conformanceDir() + "/reference/" + name + ".bit";
    if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
    const std::vector<uint8_t> bytes = test::readFile(path);
    test::beginStream(bytes);
    state.synthesis.channelSelect.monoOutput = c.selection == 2 ? 0 : 1;
    state.synthesis.channelSelect.selectedChannel = c.selection;
    state.synthesis.precise.enabled = c.precise >= 0 ? 1 : 0;
    if (c.precise >= 0) state.synthesis.precise.format = static_cast<SampleFormat>(c.precise);

    std::vector<int16_t> area(4608);  // room for 2304 values of 4 bytes
    const FrameDriver driver = c.halfRate ? decodeFrameHalfRate : decodeFrameFullRate;
    int64_t frames = 0;
    allocations = 0;
    for (;;) {
        state.synthesis.cursor.base = area.data();
        state.synthesis.cursor.valuesWritten = 0;
        counting = true;
        const int32_t handled = driver(state);
        counting = false;
        if (handled == 0) break;
        ++frames;
    }
    EXPECT_GT(frames, 5);
    EXPECT_EQ(allocations.load(), 0) << "allocations while decoding " << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeAllocation,
    ::testing::Values(AllocationCase{"l1-fl6", false, 2}, AllocationCase{"l2-fl10", false, 2},
                      AllocationCase{"l2-fl13", true, 3}, AllocationCase{"l3-compl", false, 2},
                      AllocationCase{"l3-si_block", true, 0}, AllocationCase{"l3-he_mode", false, 3},
                      AllocationCase{"l2-fl10", false, 2, 0}, AllocationCase{"l3-compl", true, 2, 2},
                      AllocationCase{"l3-he_mode", false, 3, 1},
                      // The lower rates and free format.
                      AllocationCase{"extended/M2L3_noise", false, 2},
                      AllocationCase{"extended/M2L3_compl24", true, 3},
                      AllocationCase{"extended/l3-he_free", false, 2},
                      AllocationCase{"data/l3-8000-stereo-vbr.mp3", false, 2},
                      AllocationCase{"data/l2-free-24000-100k.mp2", true, 2},
                      AllocationCase{"data/l2-16000-mono-vbr.mp2", false, 2}),
    [](const ::testing::TestParamInfo<AllocationCase>& instance) {
        std::string name = instance.param.stream;
        for (char& ch : name) {
            if (ch == '-' || ch == '/' || ch == '.') ch = '_';
        }
        return name + (instance.param.halfRate ? "_half" : "") + "_select" +
               std::to_string(instance.param.selection) +
               (instance.param.precise >= 0 ? "_precise" + std::to_string(instance.param.precise) : "");
    });

// A stream object of the system layer allocates at its open only: reading
// it through, seeking (and moving back for the preroll) and reading on work
// in what the open set up.
TEST(StreamObjectAllocation, ReadsAndSeeksAllocateNothing)
{
    const std::string data = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/";
    for (const char* name : {"timing/l3-vbr-xing.mp3", "gapless/44100-2-vbr-44100.mp3", "timing/l2-vbr.mp2",
                             "system/mpeg1-system-l2.mpg", "system/mpeg2-program-l3.mpg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = test::readFile(data + name);
        lombrix_stream* fromFile = lombrix_stream_open_file((data + name).c_str(), nullptr);
        lombrix_stream* fromMemory = lombrix_stream_open_memory(bytes.data(), bytes.size(), nullptr);
        ASSERT_NE(fromFile, nullptr);
        ASSERT_NE(fromMemory, nullptr);
        uint8_t buffer[4096];
        int64_t delivered = 0;
        allocations = 0;
        counting = true;
        for (lombrix_stream* stream : {fromFile, fromMemory}) {
            for (long got; (got = lombrix_stream_read(stream, buffer, sizeof buffer)) > 0;) delivered += got;
            for (int64_t sample : {int64_t{100000}, int64_t{0}, int64_t{50000}, int64_t{1} << 40}) {
                lombrix_stream_seek(stream, sample);
                lombrix_stream_request(stream, LOMBRIX_REQUEST_SEEK_PREROLL, 0);
                delivered += lombrix_stream_read(stream, buffer, sizeof buffer);
            }
        }
        counting = false;
        lombrix_stream_close(fromFile);
        lombrix_stream_close(fromMemory);
        EXPECT_GT(delivered, static_cast<int64_t>(bytes.size()) / 2);
        EXPECT_EQ(allocations.load(), 0);
    }
}

// A decoder handle allocates at its open (and a feed as the fed bytes
// outgrow its store): reading through it in every sample type, after its
// seeks too, allocates nothing.
TEST(HandleAllocation, ReadingAndSeekingAllocateNothing)
{
    const std::string data = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/";
    for (const char* name :
         {"gapless/44100-2-vbr-44100.mp3", "l2-16000-mono-vbr.mp2", "system/mpeg1-system-l2.mpg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = test::readFile(data + name);
        velophon_decoder* fromMemory = velophon_open_memory(bytes.data(), bytes.size(), nullptr);
        ASSERT_NE(fromMemory, nullptr);
        velophon_set_precise(fromMemory, 1);
        std::vector<float> pcm(2 * 1000);
        int64_t frames = 0;
        allocations = 0;
        counting = true;
        for (long got; (got = velophon_read_f32(fromMemory, pcm.data(), 1000)) > 0;) frames += got;
        for (int64_t sample : {int64_t{30000}, int64_t{0}, int64_t{1} << 40}) {
            velophon_seek(fromMemory, sample);
            velophon_read_s16(fromMemory, reinterpret_cast<int16_t*>(pcm.data()), 1000);
            velophon_read_s24(fromMemory, reinterpret_cast<int32_t*>(pcm.data()), 1000);
        }
        counting = false;
        velophon_close(fromMemory);
        EXPECT_GT(frames, 10000);
        EXPECT_EQ(allocations.load(), 0);

        // Fed whole before the reads: the store grows while feeding only.
        velophon_decoder* fed = velophon_open_feed(nullptr);
        ASSERT_EQ(velophon_feed(fed, bytes.data(), bytes.size()), VELOPHON_OK);
        velophon_feed_end(fed);
        allocations = 0;
        counting = true;
        int64_t fedFrames = 0;
        for (long got; (got = velophon_read_f32(fed, pcm.data(), 1000)) > 0;) fedFrames += got;
        counting = false;
        velophon_close(fed);
        EXPECT_EQ(allocations.load(), 0);
    }
}

}  // namespace
}  // namespace velophon
