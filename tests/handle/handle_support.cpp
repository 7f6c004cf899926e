// SPDX-License-Identifier: MIT
#include "handle_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "support/library_reset.h"
#include "support/playback_polls.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon::test {

// Decodes a whole file to 16-bit samples along two routes, so that a test can compare them. One
// route opens a handle, applies the settings, reads chunk after chunk until the decoder returns
// zero or an error, and closes the handle. The other drives the process-wide instance through its
// exports, lets it write a temporary WAV file and reads the samples back. On either route a file
// that cannot be opened gives a test failure and an empty vector.
bool applyHandleSettings(velophon_decoder* decoder, const HandleSettings& settings)
{
    const bool applied = velophon_set_gapless(decoder, settings.gapless) == VELOPHON_OK &&
                         velophon_set_half_rate(decoder, settings.halfRate) == VELOPHON_OK &&
                         velophon_set_precise(decoder, settings.precise) == VELOPHON_OK &&
                         velophon_set_channels(decoder, settings.channels) == VELOPHON_OK;
    EXPECT_TRUE(applied);
    return applied;
}

std::vector<int16_t> readAllS16(velophon_decoder* decoder, size_t chunk)
{
    velophon_format format{};
    EXPECT_EQ(velophon_get_format(decoder, &format), VELOPHON_OK);
    std::vector<int16_t> pcm;
    // Room for two samples a frame, the stereo case: 4096 frames need 8192 entries.
    std::vector<int16_t> buffer(chunk * 2);
    for (;;) {
        const long got = velophon_read_s16(decoder, buffer.data(), chunk);
        // Zero is the normal end; a negative count is an error code, which fails the test but
        // keeps the samples read so far.
        if (got <= 0) {
            EXPECT_EQ(got, 0) << velophon_strerror(static_cast<int>(got));
            break;
        }
        // The count is in sample frames, so 100 frames append 100 samples in mono and 200 in
        // stereo.
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got * format.channels);
    }
    return pcm;
}

std::vector<int16_t> decodeFileThroughHandle(const std::string& path, const HandleSettings& settings)
{
    int error = 1;
    velophon_decoder* decoder = velophon_open_file(path.c_str(), &error);
    EXPECT_NE(decoder, nullptr) << path << ": " << velophon_strerror(error);
    if (decoder == nullptr) return {};
    std::vector<int16_t> pcm;
    // A refused setting leaves the result empty, and the handle is still closed below.
    if (applyHandleSettings(decoder, settings)) pcm = readAllS16(decoder);
    velophon_close(decoder);
    return pcm;
}

std::vector<int16_t> decodeFileThroughExports(const std::string& path, const HandleSettings& settings)
{
    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    libraryEntry(processAttach);
    // Nothing is sent for a false setting, which therefore relies on the state restored above.
    if (settings.gapless) Control(VELOPHON_CMD_SET_GAPLESS, 1);
    if (settings.precise) Control(VELOPHON_CMD_SET_PRECISE, 1);
    SelectChannels(settings.channels);
    SetRateMode(settings.halfRate ? 1 : 0);
    // The process id keeps test processes running side by side from writing to the same file.
    const std::string out =
        ::testing::TempDir() + "velophon_handle_exports_" + std::to_string(getpid()) + ".wav";
    std::vector<int16_t> pcm;
    if (OpenStream(path.c_str()) > 0) {
        PreparePlayback(0);
        test::decodeToWavFile(out);
        StopStream();
        pcm = checkedWavSamples(out);
        unlink(out.c_str());
    } else {
        ADD_FAILURE() << "the exports cannot open " << path;
    }
    libraryEntry(processDetach);
    return pcm;
}

std::string gaplessFixture(const char* name)
{
    return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/" + name;
}

std::string dataFixture(const char* name)
{
    return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + name;
}

std::string conformanceStream(const char* name)
{
    return conformanceDir() + "/reference/" + name + ".bit";
}

}  // namespace velophon::test
