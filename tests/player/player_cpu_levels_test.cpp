// SPDX-License-Identifier: MIT
// VELOPHON_CPU as a user sets it: the player decodes every layer, rate and
// output format to the same bytes at every level as with the forms the
// processor picks by itself (a level the processor lacks leaves the detected
// forms, so it must give the same bytes too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

struct StreamCase {
    const char* name;
    bool conformance;  // an ISO stream (NAME.bit) or a fixture of tests/data
};

class PlayerCpuLevels : public PlayerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PlayerCpuLevels, EveryLevelWritesTheSameBytes)
{
    const StreamCase& param = GetParam();
    const std::string stream = param.conformance
                                   ? conformanceStream(param.name)
                                   : std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + param.name;
    if (stream.empty()) GTEST_SKIP() << "conformance stream " << param.name << " is absent";
    // The fixed-point synthesis in two layouts, the precise one in its integer
    // and float formats.
    const std::vector<std::vector<std::string>> settings = {
        {}, {"--half-rate", "--channels", "mix"}, {"--format", "s24"}, {"--format", "f32"}};
    for (size_t s = 0; s < settings.size(); ++s) {
        std::vector<std::string> arguments = {"decode", "--quiet"};
        arguments.insert(arguments.end(), settings[s].begin(), settings[s].end());
        arguments.insert(arguments.end(), {stream, "-o", path("detected.wav")});
        ASSERT_EQ(runPlayer(arguments).status, 0) << "setting " << s;
        const std::string detected = readFile(path("detected.wav"));
        ASSERT_GT(detected.size(), 44u);
        for (const char* level : {"plain", "sse2", "avx2", "avx512"}) {
            arguments.back() = path(std::string(level) + ".wav");
            ASSERT_EQ(runPlayer(arguments, "", {{"VELOPHON_CPU", level}}).status, 0)
                << level << ", setting " << s;
            EXPECT_TRUE(readFile(arguments.back()) == detected) << level << ", setting " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PlayerCpuLevels,
                         ::testing::Values(StreamCase{"l1-fl1", true}, StreamCase{"l2-fl16", true},
                                           StreamCase{"l3-compl", true},
                                           // blocks beyond 16 bits, through the wide form
                                           StreamCase{"l3-si_huff", true},
                                           StreamCase{"l3-22050-stereo-cbr.mp3", false},
                                           StreamCase{"l3-8000-mono-cbr.mp3", false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon::test
