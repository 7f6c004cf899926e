// SPDX-License-Identifier: MIT
// Random sequences of the exports, as a host that keeps the threading rules
// but not any particular order might call them, on null:fast or on the
// scripted device with failures on demand. After every sequence the library
// must still play a stream exactly as the frame drivers decode it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

enum class StressDevice {
    nullFast,  // null:fast: every written buffer is done at once, on its service thread
    scripted,  // the scripted device: buffers complete when the sequence advances its clock
};

// The streams a sequence plays: heads of conformance streams written to files
// of a temporary folder, and what the frame drivers decode from each.
struct StressStream {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> stereoPcm;  // full rate, stereo selection
};

struct StressStreams {
    std::vector<StressStream> streams;
    std::string folder;         // the temporary folder, removed by the destructor
    std::string directoryPath;  // a directory, for OpenStream
    std::string textPath;       // a readable file that holds no audio
    std::string tagOnlyPath;    // a file of only an ID3v2 tag
    std::string emptyPath;      // an empty file
    ~StressStreams();
};

// Writes the stream files; empty streams when the conformance streams are absent.
void writeStressStreams(StressStreams& out);

struct SequenceOutcome {
    bool clean = true;
    std::string failure;             // what went wrong, when not clean
    std::vector<std::string> steps;  // the calls made, for reproducing a failure
};

// Runs `steps` random calls chosen by `seed`, then stops everything and plays
// one of the streams to its end with capture on, comparing the capture with
// the stream's decode. The library must be attached (libraryEntry) and, for
// the scripted device, the scripted backend installed.
SequenceOutcome runExportSequence(const StressStreams& streams, StressDevice device, uint32_t seed,
                                  int steps);

}  // namespace velophon::test
