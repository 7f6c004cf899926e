// SPDX-License-Identifier: MIT
// A change of channel selection or rate mode after the stream has ended
// rebuilds the output and clears the end flag of the input; decoding that
// follows must meet the end again instead of searching the emptied ring for
// ever.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "scripted_library.h"
#include "support/fake_system_layer.h"
#include "support/scripted_device.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

using test::FakeSystemLayer;

struct Rebuild {
    const char* name;
    void (*call)();
};

class RebuildAfterEnd : public ::testing::TestWithParam<Rebuild> {
protected:
    void SetUp() override { test::loadLibraryOnScriptedDevice(fake, 5); }
    void TearDown() override { test::unloadLibraryOnScriptedDevice(); }

    FakeSystemLayer fake;
};

TEST_P(RebuildAfterEnd, DecodingMeetsTheEndAgain)
{
    ASSERT_EQ(OpenStream("/music/five-frames.mp2"), 7);
    ASSERT_EQ(PreparePlayback(0), 1);
    for (int fill = 0; fill < 20 && Control(VELOPHON_CMD_END_REACHED, 0) == 0; ++fill)
        Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0);
    ASSERT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);

    GetParam().call();  // the rebuild, with no device open

    // A fill that searches the ring for ever is let out by raising the end
    // flag of the input from here, after a generous bound.
    std::future<intptr_t> fill =
        std::async(std::launch::async, [] { return Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0); });
    const bool returned = fill.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) state.input.ring.endOfStream.store(1);
    fill.get();
    EXPECT_TRUE(returned) << "the fill after the rebuild never met the end of the stream";
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, RebuildAfterEnd,
    ::testing::Values(Rebuild{"SelectChannels", [] { SelectChannels(VELOPHON_CHANNELS_LEFT); }},
                      Rebuild{"SetRateMode", [] { SetRateMode(1); }}),
    [](const ::testing::TestParamInfo<Rebuild>& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace velophon
