// SPDX-License-Identifier: MIT
#include "system/frame_index.h"

#include <algorithm>
#include <cstring>

namespace lombrix {

namespace {

constexpr size_t maxEntries = 8192;
constexpr size_t windowBytes = 256 * 1024;
// A seek walks a second or two of frames: a smaller window, kept from the build on.
constexpr size_t seekWindowBytes = 16 * 1024;
// Junk looked across for the next frames; past it the walk ends.
constexpr uint64_t resyncBytes = 256 * 1024;
// Reservoir bytes a Layer III frame may take from the frames before it.
constexpr uint64_t reservoirBytes = 511;

size_t layer3SideInfoBytes(const AudioFrameHeader& h)
{
    return h.version == MpegVersion::mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
}

// Bytes of a frame that carry main data (all of it but the header, CRC and side information for Layer III).
uint64_t mainDataBytes(const AudioFrameHeader& h)
{
    const uint64_t fixed = 4 + (h.crcPresent ? 2 : 0) + (h.layer == 3 ? layer3SideInfoBytes(h) : 0);
    const auto bytes = static_cast<uint64_t>(h.frameBytes);
    return bytes > fixed ? bytes - fixed : 0;
}

// A Layer III frame that holds a Xing, Info or VBRI header instead of audio.
bool holdsVbrHeader(const uint8_t* frame, size_t size, const AudioFrameHeader& h)
{
    if (h.layer != 3) return false;
    const size_t side = layer3SideInfoBytes(h);
    for (size_t at : {4 + side, 6 + side}) {
        if (at + 4 <= size &&
            (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0))
            return true;
    }
    return 40 <= size && std::memcmp(frame + 36, "VBRI", 4) == 0;
}

// Reads the stream sequentially through a window the caller owns (it holds
// at least the 64 bytes a header and its VBR tag are recognised by).
class FrameWalker {
public:
    FrameWalker(const InputFile& source, const ElementaryStream& audio, std::vector<uint8_t>& buffer)
        : file(source), stream(audio), window(buffer)
    {
    }

    // The bytes at position, at least `want` of them when the stream has them.
    const uint8_t* at(uint64_t position, size_t want, size_t& got)
    {
        if (position < base || position + want > base + filled) {
            base = position;
            filled = stream.readAt(file, position, window.data(), window.size());
        }
        got = static_cast<size_t>(base + filled - position);
        return window.data() + (position - base);
    }

    // The header at position when it is a frame of the stream whose length is
    // known: from its header, or the free-format stream's length measured at its start.
    bool frameAt(uint64_t position, const AudioFrameHeader& first, AudioFrameHeader& h, bool& vbrFrame)
    {
        size_t got = 0;
        const uint8_t* b = at(position, 64, got);
        if (got < 4 || !parseAudioFrameHeader(b, h) || !sameStream(first, h)) return false;
        if (h.frameBytes == 0 && freeFormatBytes > 0) h.frameBytes = freeFormatBytes + h.padding;
        if (h.frameBytes == 0) return false;
        if (position + static_cast<uint64_t>(h.frameBytes) > stream.size()) return false;  // cut short
        vbrFrame = holdsVbrHeader(b, std::min<size_t>(got, static_cast<size_t>(h.frameBytes)), h);
        return true;
    }

    // The next frame chain after a damaged spot, within reach.
    bool resync(uint64_t from, uint64_t& position)
    {
        FrameAt found;
        if (!findFrameChain(file, stream, from, resyncBytes, true, found)) return false;
        position = found.position;
        return true;
    }

private:
    const InputFile& file;
    const ElementaryStream& stream;
    std::vector<uint8_t>& window;

public:
    int32_t freeFormatBytes = 0;

private:
    uint64_t base = 0;
    uint64_t filled = 0;
};

// The frame length of the free-format frame at position without its
// padding: the distance to the next header of the same free-format stream
// (sync, version, layer, bit-rate index 0, sampling rate); 0 when none follows within reach.
int32_t freeFormatLength(const InputFile& file, const ElementaryStream& stream, uint64_t position,
                         int32_t padding)
{
    constexpr size_t reach = 8192;  // beyond the longest frame: 640 kbit/s at 8 kHz in MPEG-2.5
    std::vector<uint8_t> window(reach);
    const size_t got = stream.readAt(file, position, window.data(), window.size());
    if (got < 4) return 0;
    for (size_t i = 12; i + 4 <= got; ++i) {
        if (window[i] == window[0] && (window[i + 1] & 0xFE) == (window[1] & 0xFE) &&
            (window[i + 2] & 0xFC) == (window[2] & 0xFC)) {
            return static_cast<int32_t>(i) - padding;
        }
    }
    return 0;
}

}  // namespace

void FrameIndex::clear()
{
    entries.clear();
    spacing = 0;
    samples = 0;
    frames = 0;
    end = 0;
    sampleRate = 0;
    freeFormatBytes = 0;
    seekWindow = {};
}

void FrameIndex::add(const FrameSpot& spot)
{
    if (!entries.empty() && spot.samples < entries.back().samples + spacing) return;
    if (entries.size() == maxEntries) {
        // Full: keep every other entry, twice as far apart.
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); i += 2) entries[kept++] = entries[i];
        entries.resize(kept);
        spacing *= 2;
        if (spot.samples < entries.back().samples + spacing) return;
    }
    entries.push_back(spot);
}

void FrameIndex::build(const InputFile& file, const ElementaryStream& stream, const FrameAt& first)
{
    clear();
    if (first.header.sampleRateHz == 0) return;
    if (first.header.frameBytes == 0) {
        freeFormatBytes = freeFormatLength(file, stream, first.position, first.header.padding);
        if (freeFormatBytes <= 0) return;  // no second frame: no length
    }
    firstHeader = first.header;
    spacing = static_cast<uint64_t>(first.header.sampleRateHz);  // one entry a second
    std::vector<uint8_t> window(windowBytes);
    FrameWalker walker(file, stream, window);
    walker.freeFormatBytes = freeFormatBytes;
    uint64_t position = first.position;
    AudioFrameHeader h;
    bool vbrFrame = false;
    for (;;) {
        if (!walker.frameAt(position, first.header, h, vbrFrame)) {
            if (position >= stream.size() || !walker.resync(position + 1, position)) break;
            continue;
        }
        if (!vbrFrame) {
            add({position, samples});
            samples += static_cast<uint64_t>(h.samplesPerFrame);
            ++frames;
        }
        position += static_cast<uint64_t>(h.frameBytes);
        end = position;
    }
    sampleRate = first.header.sampleRateHz;
    seekWindow.assign(seekWindowBytes, 0);
}

FrameIndex::Located FrameIndex::locate(const InputFile& file, const ElementaryStream& stream,
                                       uint64_t target) const
{
    Located result;
    if (!ready() || entries.empty()) return result;
    if (target >= samples) {
        result.frame = {end, samples};
        result.readFrom = end;
        return result;
    }
    auto after = std::upper_bound(entries.begin(), entries.end(), target,
                                  [](uint64_t t, const FrameSpot& e) { return t < e.samples; });
    // From the entry before: the walk then passes the frames a decoder needs before the target.
    const FrameSpot start = *(after - (after - entries.begin() >= 2 ? 2 : 1));

    // Walk on to the frame holding the target, keeping the last frames' starts
    // and lengths to choose where to read from.
    struct Recent {
        uint64_t position;
        uint64_t bytes;  // of main data
    };
    Recent recent[maxPrerollFrames] = {};
    size_t seen = 0;
    FrameWalker walker(file, stream, seekWindow);
    walker.freeFormatBytes = freeFormatBytes;
    uint64_t position = start.position;
    uint64_t before = start.samples;
    AudioFrameHeader h;
    bool vbrFrame = false;
    for (;;) {
        if (!walker.frameAt(position, firstHeader, h, vbrFrame)) {
            if (position >= stream.size() || !walker.resync(position + 1, position)) {
                result.frame = {end, samples};
                result.readFrom = end;
                return result;
            }
            continue;
        }
        if (!vbrFrame) {
            if (before + static_cast<uint64_t>(h.samplesPerFrame) > target) break;
            before += static_cast<uint64_t>(h.samplesPerFrame);
        }
        recent[seen % maxPrerollFrames] = {position, mainDataBytes(h)};
        ++seen;
        position += static_cast<uint64_t>(h.frameBytes);
    }
    result.frame = {position, before};
    result.readFrom = position;

    // One frame for the overlap and the synthesis history; Layer I frames are
    // short, so two; Layer III also the frames its reservoir may reach into.
    const uint32_t wanted = h.layer == 1 ? 2 : 1;
    uint64_t reservoir = 0;
    const size_t available = std::min(seen, maxPrerollFrames);
    for (size_t k = 0; k < available; ++k) {
        const Recent& r = recent[(seen - 1 - k) % maxPrerollFrames];
        const bool enough = result.prerollFrames >= wanted && (h.layer != 3 || reservoir >= reservoirBytes);
        if (enough) break;
        // The reservoir of the frame after the first one decoded counts the bytes of the frames before it.
        if (result.prerollFrames >= 1) reservoir += r.bytes;
        result.readFrom = r.position;
        ++result.prerollFrames;
    }
    return result;
}

}  // namespace lombrix
