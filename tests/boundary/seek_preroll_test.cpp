// SPDX-License-Identifier: MIT
// The pre-roll after a seek decodes the frames before the frame reached into
// a scratch area of the library: in every output format (the 4-byte ones
// take twice the room of 16-bit values) the output after the restart is the
// continuous decode's from the frame reached on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "lombrix.h"
#include "support/library_reset.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

class SeekPreroll : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        outPath = ::testing::TempDir() + "velophon_preroll_" + std::to_string(getpid()) + ".pcm";
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
    }
    void TearDown() override { unlink(outPath.c_str()); }

    // The raw output of the whole stream, or of what follows a seek to ms.
    std::vector<uint8_t> decode(intptr_t seekMs)
    {
        libraryEntry(processAttach);
        Control(VELOPHON_CMD_SET_SAMPLE_FORMAT, GetParam());
        EXPECT_GT(OpenStream(streamPath.c_str()), 0);
        PreparePlayback(0);
        if (seekMs >= 0) {
            EXPECT_GE(StreamRequest(LOMBRIX_REQUEST_SEEK_MS, seekMs), 0);
            RestartPlayback();
        }
        const int file = open(outPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        EXPECT_GE(file, 0);
        while (!Control(VELOPHON_CMD_END_REACHED, 0)) Control(VELOPHON_CMD_DECODE_TO_FILE, file);
        close(file);
        StopStream();
        libraryEntry(processDetach);
        return test::readFile(outPath);
    }

    const std::string streamPath =
        std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/44100-2-cbr-44100.mp3";
    std::string outPath;
};

TEST_P(SeekPreroll, OutputAfterTheRestartIsTheContinuousDecodesInEveryFormat)
{
    const size_t bytesPerValue = static_cast<size_t>(GetParam()) / 8;
    const std::vector<uint8_t> whole = decode(-1);
    ASSERT_EQ(whole.size(), 40u * 2304 * bytesPerValue);  // the Info frame gives no output
    for (intptr_t ms : {27, 500, 1000}) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        const std::vector<uint8_t> after = decode(ms);
        ASSERT_LT(after.size(), whole.size());
        // Whole frames of 2304 values are skipped.
        const size_t skipped = whole.size() - after.size();
        EXPECT_EQ(skipped % (2304 * bytesPerValue), 0u);
        EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + static_cast<long>(skipped)));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SeekPreroll, ::testing::Values(16, 24, 32),
                         [](const ::testing::TestParamInfo<int32_t>& instance) {
                             return "Bits" + std::to_string(instance.param);
                         });

}  // namespace
}  // namespace velophon
