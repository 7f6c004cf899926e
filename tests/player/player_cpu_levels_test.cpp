// SPDX-License-Identifier: MIT
// VELOPHON_CPU as a user sets it: the player decodes every conformance stream
// and the lower rates, in the fixed-point and the precise formats, to the
// same bytes at every level as with the forms the processor picks by itself
// (a level the processor lacks leaves the detected forms, so it must give the
// same bytes too).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "player_process.h"
#include "support/conformance_streams.h"

namespace velophon::test {
namespace {

// Every conformance stream, and two fixtures at the lower rates, by name.
struct StreamCase {
    std::string name;
    bool conformance;
};

std::vector<StreamCase> streamCases()
{
    std::vector<StreamCase> cases;
    for (const ConformanceStream& stream : conformanceStreams()) cases.push_back({stream.name, true});
    cases.push_back({"l3-22050-stereo-cbr.mp3", false});
    cases.push_back({"l3-8000-mono-cbr.mp3", false});
    return cases;
}

class PlayerCpuLevels : public PlayerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PlayerCpuLevels, EveryLevelWritesTheSameBytes)
{
    const StreamCase& param = GetParam();
    std::string stream = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + param.name;
    for (const ConformanceStream& c : conformanceStreams()) {
        if (!param.conformance || c.name != param.name) continue;
        const std::string absence = conformanceStreamAbsence(c);
        if (!absence.empty()) GTEST_SKIP() << absence;
        stream = conformanceBase(c) + ".bit";
    }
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

INSTANTIATE_TEST_SUITE_P(Streams, PlayerCpuLevels, ::testing::ValuesIn(streamCases()), [](const auto& test) {
    std::string name = test.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace
}  // namespace velophon::test
