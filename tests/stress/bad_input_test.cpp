// SPDX-License-Identifier: MIT
// Bad input through the exports and the real system layer: paths that are no
// stream, streams cut inside a frame's parts, garbage. Each gives its result
// code, decoding ends, and the WAVE file written by commands 11, 12 and 13
// holds every value the frame drivers decode, with sizes that match.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "lombrix.h"
#include "platform/test_hooks.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velophon-bad-input-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
        setenv("VELOPHON_OUTPUT", "null:fast", 1);
        platform::reselectOutputBackend();
        lombrixFeedReset();
        lombrixFeedEnd();
    }
    void TearDown() override
    {
        lombrixFeedEnd();
        StopStream();
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Commands 11, 12 until the end, 13 into a new file: its bytes.
    std::vector<uint8_t> decodeToWaveFile()
    {
        std::string name = folder + "/out-XXXXXX";
        const int fd = mkstemp(name.data());
        EXPECT_GE(fd, 0);
        Control(VELOPHON_CMD_WRITE_WAV_HEADER, fd);
        uint32_t appended = 0;
        for (int call = 0; call < 100000 && Control(VELOPHON_CMD_END_REACHED, 0) == 0; ++call)
            appended += static_cast<uint32_t>(Control(VELOPHON_CMD_DECODE_TO_FILE, fd));
        EXPECT_NE(Control(VELOPHON_CMD_END_REACHED, 0), 0) << "decoding did not reach the end";
        Control(VELOPHON_CMD_FINISH_WAV_FILE, fd);
        close(fd);
        std::vector<uint8_t> bytes = test::readFile(name);
        EXPECT_EQ(bytes.size(), 44u + appended);
        return bytes;
    }

    std::string folder;
};

TEST_F(BadInput, PathsThatAreNoStreamAreRefusedAndDecodeNothing)
{
    std::vector<uint8_t> tagOnly = {'I', 'D', '3', 4, 0, 0, 0, 0, 7, 0x68};
    tagOnly.resize(10 + 1000, 0);
    std::string longPath = folder + "/" + std::string(4096, 'a');
    fs::create_directory(folder + "/directory.mp2");
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"an empty file", write("empty.mp2", {})},
        {"a directory", folder + "/directory.mp2"},
        {"a missing file", folder + "/missing.mp2"},
        {"a path of 4096 bytes", longPath},
        {"a file of only an ID3v2 tag", write("tag-only.mp3", tagOnly)},
        {"a text file", write("notes.txt", std::vector<uint8_t>(5000, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenStream(c.path.c_str()), 0);
        // Playback of a refused stream still prepares from the load-time
        // header, and finds no frame.
        PreparePlayback(0);
        const std::vector<uint8_t> file = decodeToWaveFile();
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(le32(file, 40), 0u);
        StopStream();
    }
}

TEST_F(BadInput, CutAndDamagedStreamsDecodeEveryValueIntoTheWaveFile)
{
    const std::string dir = test::conformanceDir() + "/reference/";
    if (!test::fileExists(dir + "l2-fl10.bit") || !test::fileExists(dir + "l3-si.bit"))
        GTEST_SKIP() << "conformance streams absent: " << dir;
    const std::vector<uint8_t> layer2 = test::readFile(dir + "l2-fl10.bit");
    const std::vector<uint8_t> layer3 = test::readFile(dir + "l3-si.bit");
    std::vector<uint8_t> garbage(10000);
    std::mt19937 random(7);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    auto cut = [](const std::vector<uint8_t>& bytes, size_t size) {
        return std::vector<uint8_t>(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
    };
    // Offsets past a whole number of frames: Layer II frames of l2-fl10 are
    // found by the harness decode; the cuts fall inside the next frame's
    // header (2 bytes in), Layer III side information (10 bytes in) and main
    // data (200 bytes in).
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Layer II cut inside a header", cut(layer2, 20 * 768 + 2)},
        {"Layer III cut inside side information", cut(layer3, 6000 + 10)},
        {"Layer III cut inside main data", cut(layer3, 6000 + 200)},
        {"garbage", garbage},
        {"a frame header alone", cut(layer2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> expected = test::decodeStream(c.bytes).pcm;
        restoreLoadState();
        const std::string path = write("stream.mpa", c.bytes);
        if (OpenStream(path.c_str()) <= 0) {
            // The probe refused it: nothing to decode.
            EXPECT_TRUE(expected.empty()) << "a stream with frames was refused";
            continue;
        }
        PreparePlayback(0);
        const std::vector<uint8_t> file = decodeToWaveFile();
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(le32(file, 40), file.size() - 44);
        EXPECT_EQ(le32(file, 4), file.size() - 8);
        std::vector<int16_t> decoded;
        for (size_t i = 44; i + 1 < file.size(); i += 2)
            decoded.push_back(static_cast<int16_t>(file[i] | file[i + 1] << 8));
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
        StopStream();
    }
}

// After a refused open no stream is open, so the reads go to the fed stream,
// which waits for bytes while its feed has not ended: a host that prepares
// anyway must get an answer, not a call that never returns.
TEST_F(BadInput, PrepareAfterARefusedOpenDoesNotWaitForAFeed)
{
    ::sysCloseStream();  // no file left open by an earlier test: as at load
    lombrixFeedReset();  // a feed as at load: begun, nothing queued, not ended
    const std::string path = write("notes.txt", std::vector<uint8_t>(5000, 'x'));
    ASSERT_EQ(OpenStream(path.c_str()), 0);
    std::future<int32_t> prepare = std::async(std::launch::async, [] { return PreparePlayback(0); });
    const bool answered = prepare.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered) lombrixFeedEnd();  // releases the waiting read
    prepare.get();
    EXPECT_TRUE(answered) << "PreparePlayback waited on the fed stream after a refused open";
}

}  // namespace
}  // namespace velophon
