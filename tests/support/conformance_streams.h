// SPDX-License-Identifier: MIT
// The conformance streams that come with a reference output, as the sets'
// manifests list them. The list is part of the test programs, so a test over
// these streams exists on every machine and reports itself skipped, saying
// why, where the streams are absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

struct ConformanceStream {
    std::string directory;  // under the conformance directory: "reference" or "extended"
    std::string name;
    int32_t version;  // 1 MPEG-1, 2 MPEG-2
    int32_t layer;
    int32_t rateHz;
    int32_t channels;
    size_t referenceValues;  // 16-bit values in the reference output
};

// Every listed stream, the reference set first, each set in manifest order.
const std::vector<ConformanceStream>& conformanceStreams();
// Those of one directory with a layer in [layerLow, layerHigh].
std::vector<ConformanceStream> conformanceStreams(const std::string& directory, int32_t layerLow,
                                                  int32_t layerHigh);
// The stream's path without its .bit or .pcm suffix.
std::string conformanceBase(const ConformanceStream& stream);
// Why a test of the stream skips: its .bit or .pcm is absent; empty when both are there.
std::string conformanceStreamAbsence(const ConformanceStream& stream);
// The stream's name as a test name: every character but letters and digits becomes '_'.
std::string conformanceTestName(const ConformanceStream& stream);

}  // namespace velophon::test
