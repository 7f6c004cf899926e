// Frames of a kind the decoder does not decode are skipped whole: they never
// come out as the audio of another kind.
#include <gtest/gtest.h>

#include <string>

#include "boundary/library_state.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon {
namespace {

TEST(UndecodableFrames, AreSkippedAndCountedNeverDecodedAsNoise)
{
    struct Case {
        const char* file;
        uint32_t frames;  // in the file; bytes inside a skipped frame may count as more
    };
    const Case cases[] = {
        {"l3-free-44100-200k.mp3", 59},   // free format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes =
            test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + c.file);
        ASSERT_FALSE(bytes.empty());
        const test::DecodeResult result = test::decodeStream(bytes);
        EXPECT_TRUE(result.pcm.empty());
        EXPECT_GE(state.decode.frame.skippedFrames.load(), c.frames);
    }
}

}  // namespace
}  // namespace velophon
