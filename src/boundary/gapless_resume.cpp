// SPDX-License-Identifier: MIT
#include "boundary/gapless_resume.h"

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "input/stream_source.h"
#include "lombrix.h"
#include "synthesis/gapless_trim.h"

namespace velophon {

void noteStreamRequest(intptr_t request, intptr_t argument)
{
    if (request == LOMBRIX_REQUEST_SEEK_MS) state.synthesis.gapless.seekTargetMs = argument;
}

GaplessResume readGaplessResume()
{
    GaplessResume resume;
    GaplessTrim& gapless = state.synthesis.gapless;
    resume.targetMs = gapless.seekTargetMs;
    gapless.seekTargetMs = -1;
    // Without a seek to a time inside the stream the input starts over where
    // it was opened (its Info frame first) or goes on where reading stopped.
    if (!state.boundary.fileMode || resume.targetMs <= 0) return resume;
    resume.samplesBefore = forwardStreamRequest(LOMBRIX_REQUEST_SAMPLES_BEFORE, 0);
    if (resume.samplesBefore < 0) return resume;
    resume.delay = forwardStreamRequest(LOMBRIX_REQUEST_ENCODER_DELAY, 0);
    resume.length = forwardStreamRequest(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
    return resume;
}

void applyGaplessResume(const GaplessResume& resume)
{
    if (resume.samplesBefore < 0 || resume.delay < 0 || resume.length < 0) return;
    resumeGaplessAt(state.synthesis.gapless, resume.samplesBefore, resume.delay, resume.length,
                    resume.targetMs, sampleRateHz(state));
}

}  // namespace velophon
