// SPDX-License-Identifier: MIT
// The conformance suites test the streams of a list built into them; the
// list must be the one the sets' manifests give, so that a stream added to
// a set, or a changed reference, is not passed over unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/conformance_streams.h"
#include "support/test_files.h"

namespace velophon::test {
namespace {

// One manifest line: name, [version,] layer, rate, channels, reference values.
std::string describe(const ConformanceStream& s)
{
    return s.directory + "/" + s.name + " version " + std::to_string(s.version) + " layer " +
           std::to_string(s.layer) + " " + std::to_string(s.rateHz) + " Hz, " + std::to_string(s.channels) +
           " channels, " + std::to_string(s.referenceValues) + " values";
}

TEST(ConformanceSet, TheBuiltInListIsTheManifests)
{
    for (const std::string directory : {"reference", "extended"}) {
        const bool extended = directory == "extended";
        const std::string path = conformanceDir() + (extended ? "/extended/manifest.tsv" : "/manifest.tsv");
        std::ifstream manifest(path);
        if (!manifest) GTEST_SKIP() << "conformance manifest absent: " << path;
        std::vector<std::string> listed;
        std::string line;
        while (std::getline(manifest, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            ConformanceStream stream{directory, "", 1, 0, 0, 0, 0};
            fields >> stream.name;
            if (extended) fields >> stream.version;
            fields >> stream.layer >> stream.rateHz >> stream.channels >> stream.referenceValues;
            listed.push_back(describe(stream));
        }
        std::vector<std::string> builtIn;
        for (const ConformanceStream& stream : conformanceStreams(directory, 1, 3)) {
            builtIn.push_back(describe(stream));
        }
        EXPECT_EQ(builtIn, listed) << path;
    }
}

}  // namespace
}  // namespace velophon::test
