// SPDX-License-Identifier: MIT
// Gapless output across the host's seeks: the restart after a seek keeps
// the samples' numbers where the system layer knows them.
#pragma once

#include <cstdint>

namespace velophon {

// Every StreamRequest, before it goes to the system layer: a seek's time is
// kept for the restart that follows it.
void noteStreamRequest(intptr_t request, intptr_t argument);

// Where a restart resumes in the stream's numbering of samples.
struct GaplessResume {
    int64_t samplesBefore = -1;  // samples of the audio frames before the frame reached; -1 unknown
    int64_t delay = -1;          // the encoder tag's delay, -1 without a tag
    int64_t length = -1;         // the samples encoded
    int64_t targetMs = -1;       // the time the seek asked for, -1 none
};

// Part of RestartPlayback, after the stream reset. The input goes on wherever
// the system layer stands. Where that is a frame start its frame index knows
// (after a seek), the samples keep their numbers, so the encoder's padding is
// still dropped at the end and the output begins on the sample the seek asked
// for. Elsewhere (a restart after a pause, a seek by estimate) nothing more is
// trimmed; after a seek to the start its Info frame comes again and begins it
// anew.
// Read before the seek's pre-roll moves the system layer back, applied after it.
GaplessResume readGaplessResume();
void applyGaplessResume(const GaplessResume& resume);

}  // namespace velophon
