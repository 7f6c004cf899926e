// SPDX-License-Identifier: MIT
#include "system/stream_probe.h"

#include "lombrix.h"
#include "system/audio_tags.h"
#include "system/elementary_stream.h"
#include "system/frame_scan.h"
#include "system/system_stream_demux.h"

namespace lombrix {

namespace {

// Junk between the tags and the first frame that we look across.
constexpr uint64_t plainScanBytes = 256 * 1024;
// Audio of a system stream demultiplexed to find its first frame.
constexpr uint64_t systemAudioBytes = 64 * 1024;

}  // namespace

ProbeResult probeStream(const char* path)
{
    InputFile file;
    if (!file.open(path)) return ProbeResult{};
    return probeStream(file);
}

ProbeResult probeStream(const InputFile& file)
{
    ProbeResult result;

    ElementaryStream stream;
    FrameAt frame;
    if (startsWithPack(file)) {
        const DemuxResult demux = demuxSystemStream(file, stream, systemAudioBytes);
        if (demux.audioStreamId == 0) {
            result.kind = LOMBRIX_PROBE_NOT_AUDIO;
            return result;
        }
        result.kind = LOMBRIX_PROBE_SYSTEM_STREAM;
        if (findFrameChain(file, stream, 0, stream.size(), demux.whole, frame))
            result.pattern = frame.header.pattern;
        return result;
    }

    const AudioRange range = findAudioRange(file);
    stream.append(range.begin, range.end - range.begin);
    result.kind = findFrameChain(file, stream, 0, plainScanBytes, true, frame) ? LOMBRIX_PROBE_AUDIO
                                                                               : LOMBRIX_PROBE_NOT_AUDIO;
    return result;
}

}  // namespace lombrix
