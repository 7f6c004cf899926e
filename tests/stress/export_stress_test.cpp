// SPDX-License-Identifier: MIT
// Random sequences of the exports on null:fast and on the scripted device
// with failures on demand; each ends with a clean playback compared with the
// frame drivers' decode. The short runs are part of the suite; the long run
// is enabled by VELOPHON_STRESS_SEQUENCES (sequences per device), and
// VELOPHON_STRESS_SEED changes the seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "lombrix.h"
#include "platform/test_hooks.h"
#include "stress/export_sequences.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"
#include "support/system_layer_binding.h"
#include "velophon.h"

namespace velophon::test {
namespace {

uint32_t baseSeed()
{
    const char* text = std::getenv("VELOPHON_STRESS_SEED");
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 20261231u;
}

int longRunSequences()
{
    const char* text = std::getenv("VELOPHON_STRESS_SEQUENCES");
    return text && *text ? std::atoi(text) : 0;
}

std::string describe(const SequenceOutcome& outcome, uint32_t seed)
{
    std::string text = "seed " + std::to_string(seed) + ": " + outcome.failure + "\nsteps:";
    for (const std::string& step : outcome.steps) text += "\n  " + step;
    return text;
}

class ExportStress : public ::testing::TestWithParam<StressDevice> {
protected:
    static void SetUpTestSuite()
    {
        streams = std::make_unique<StressStreams>();
        writeStressStreams(*streams);
    }
    static void TearDownTestSuite() { streams.reset(); }

    void SetUp() override
    {
        if (streams->streams.empty()) GTEST_SKIP() << "conformance streams absent: nothing to play";
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
        if (GetParam() == StressDevice::scripted) {
            platform::installScriptedDevices({platform::ScriptedDeviceSetup{}});
        } else {
            setenv("VELOPHON_OUTPUT", "null:fast", 1);
            platform::reselectOutputBackend();
        }
        libraryEntry(processAttach);
        // No feed is pending: a read outside an opened file answers the end at
        // once instead of waiting for bytes no one will feed.
        lombrixFeedReset();
        lombrixFeedEnd();
    }
    void TearDown() override
    {
        if (streams->streams.empty()) return;
        lombrixFeedEnd();
        StopStream();
        libraryEntry(processDetach);
        platform::clearGlobalAllocFailure();
        if (GetParam() == StressDevice::scripted) platform::removeScriptedDevices();
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
    }

    void runSequences(int count, int steps)
    {
        const uint32_t first = baseSeed() + (GetParam() == StressDevice::scripted ? 1000000u : 0u);
        for (int i = 0; i < count; ++i) {
            const uint32_t seed = first + static_cast<uint32_t>(i);
            const SequenceOutcome outcome = runExportSequence(*streams, GetParam(), seed, steps);
            ASSERT_TRUE(outcome.clean) << describe(outcome, seed);
        }
    }

    static std::unique_ptr<StressStreams> streams;
};

std::unique_ptr<StressStreams> ExportStress::streams;

TEST_P(ExportStress, RandomSequencesLeaveTheLibraryPlayingCleanly)
{
    runSequences(150, 30);
}

TEST_P(ExportStress, LongRandomSequencesLeaveTheLibraryPlayingCleanly)
{
    const int sequences = longRunSequences();
    if (sequences <= 0) GTEST_SKIP() << "long run: set VELOPHON_STRESS_SEQUENCES to the sequences per device";
    runSequences(sequences, 80);
}

std::string deviceName(const ::testing::TestParamInfo<StressDevice>& info)
{
    return info.param == StressDevice::scripted ? "ScriptedDevice" : "NullFast";
}

INSTANTIATE_TEST_SUITE_P(Devices, ExportStress,
                         ::testing::Values(StressDevice::nullFast, StressDevice::scripted), deviceName);

}  // namespace
}  // namespace velophon::test
