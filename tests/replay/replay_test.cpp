// SPDX-License-Identifier: MIT
// Replays every seed corpus input and every kept regression input through the
// fuzz targets' entry code. Under the sanitizer build this is how the CI
// checks that no input the fuzzers found or started from crashes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_entries.h"
#include "support/test_files.h"

namespace velophon {
namespace {

namespace fs = std::filesystem;
using Entry = const char* (*)(const uint8_t*, size_t);

const fs::path fuzzDir = fs::path(VELOPHON_SOURCE_DIR) / "fuzz";

std::vector<fs::path> inputsIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs every input of the folder; returns how many ran.
size_t replayFolder(const fs::path& folder, Entry entry)
{
    const std::vector<fs::path> files = inputsIn(folder);
    for (const fs::path& file : files) {
        const std::vector<uint8_t> bytes = test::readFile(file.string());
        const char* fault = entry(bytes.data(), bytes.size());
        EXPECT_EQ(fault, nullptr) << file.filename().string() << ": " << (fault ? fault : "");
    }
    return files.size();
}

// Regression inputs are named after the target that found them.
Entry entryFor(const fs::path& file)
{
    const std::string name = file.filename().string();
    if (name.rfind("decode_path-", 0) == 0) return fuzz::fuzzDecodePath;
    if (name.rfind("system_layer-", 0) == 0) return fuzz::fuzzSystemLayer;
    if (name.rfind("handle_api-", 0) == 0) return fuzz::fuzzHandleApi;
    return nullptr;
}

TEST(FuzzReplay, DecodeCorpusRunsClean)
{
    if (replayFolder(fuzzDir / "corpus-decode", fuzz::fuzzDecodePath) == 0)
        GTEST_SKIP() << "no inputs in " << (fuzzDir / "corpus-decode");
}

TEST(FuzzReplay, SystemCorpusRunsClean)
{
    if (replayFolder(fuzzDir / "corpus-system", fuzz::fuzzSystemLayer) == 0)
        GTEST_SKIP() << "no inputs in " << (fuzzDir / "corpus-system");
}

TEST(FuzzReplay, HandleCorpusRunsClean)
{
    if (replayFolder(fuzzDir / "corpus-handle", fuzz::fuzzHandleApi) == 0)
        GTEST_SKIP() << "no inputs in " << (fuzzDir / "corpus-handle");
}

TEST(FuzzReplay, RegressionInputsRunClean)
{
    const std::vector<fs::path> files = inputsIn(fuzzDir / "regressions");
    if (files.empty()) GTEST_SKIP() << "no regression inputs yet";
    for (const fs::path& file : files) {
        Entry entry = entryFor(file);
        if (entry == nullptr) {
            ADD_FAILURE() << file.filename().string()
                          << ": name it decode_path-..., system_layer-... or handle_api-...";
            continue;
        }
        const std::vector<uint8_t> bytes = test::readFile(file.string());
        const char* fault = entry(bytes.data(), bytes.size());
        EXPECT_EQ(fault, nullptr) << file.filename().string() << ": " << (fault ? fault : "");
    }
}

// The whole conformance streams, not only their first bytes, under a few
// settings each: the corpora hold heads of streams only.
TEST(FuzzReplay, WholeConformanceStreamsRunClean)
{
    const fs::path dir = test::conformanceDir();
    if (!fs::is_directory(dir)) GTEST_SKIP() << "conformance streams absent: " << dir;
    const uint8_t settings[][4] = {
        {0x02, 0x01, 0x00, 0x00},  // stereo, full rate, one frame a buffer, 2048-byte reads
        {0xE3, 0x58, 0x3B, 0x11},  // mixed, half rate, short reads, a change mid-stream, equaliser, echo
    };
    size_t streams = 0;
    for (const char* folder : {"reference", "robustness"}) {
        for (const fs::path& file : inputsIn(dir / folder)) {
            if (file.extension() != ".bit") continue;
            const std::vector<uint8_t> stream = test::readFile(file.string());
            for (const auto& setting : settings) {
                std::vector<uint8_t> input(setting, setting + fuzz::decodeSettingsBytes);
                input.insert(input.end(), stream.begin(), stream.end());
                const char* fault = fuzz::fuzzDecodePath(input.data(), input.size());
                EXPECT_EQ(fault, nullptr) << file.filename().string() << ": " << (fault ? fault : "");
            }
            std::vector<uint8_t> file_input = {0x40, 0x10};
            file_input.insert(file_input.end(), stream.begin(), stream.end());
            const char* fault = fuzz::fuzzSystemLayer(file_input.data(), file_input.size());
            EXPECT_EQ(fault, nullptr) << file.filename().string() << ": " << (fault ? fault : "");
            ++streams;
        }
    }
    if (streams == 0) GTEST_SKIP() << "no .bit streams in " << dir;
}

}  // namespace
}  // namespace velophon
