// SPDX-License-Identifier: MIT
#include "system/fed_stream.h"

#include <algorithm>
#include <cstring>

#include "system/audio_tags.h"
#include "system/frame_chain.h"
#include "system/system_stream_demux.h"

namespace lombrix {

namespace {

// Leading tags up to this size are held and checked against what follows
// them; larger ones are skipped by their size as they arrive. It stays well
// below what a host keeps queued ahead of the reads (the player: 1 MB).
constexpr uint64_t tagHoldBytes = 256 * 1024;
// Bytes after the last frame held while looking for more frames: a trailing
// tag is smaller, and anything larger is junk in the middle of the stream.
constexpr uint64_t stuckHoldBytes = 64 * 1024;
// Free format: the bytes that may be trailing tags (an ID3v1 tag and an APE footer).
constexpr uint64_t trailingHoldBytes = id3v1Bytes + apeFooterBytes;

// Drops the bytes before head from the store once they are many, so that
// stepping on costs no copy of what is kept each time.
void compactFront(std::vector<unsigned char>& bytes, size_t& head)
{
    if (head == bytes.size()) {
        bytes.clear();
        head = 0;
    } else if (head >= 64 * 1024 && 2 * head >= bytes.size()) {
        // At least half the vector is spent here, so the erase moves no more bytes than it
        // removes: with head 70000 of 100000 bytes, 30000 are moved.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
}

}  // namespace

// Reads by feed offset, not by vector index; the caller holds the stream's lock. more stays true
// until the feed ends, so a short read counts as final only once ended is set.
size_t FedStream::HeldBytes::read(uint64_t offset, uint8_t* out, size_t n, bool& more)
{
    more = !stream.ended;
    if (offset < stream.heldBase || offset >= stream.heldEnd()) return 0;
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, stream.heldEnd() - offset));
    std::memcpy(out, stream.held.data() + stream.heldHead + (offset - stream.heldBase), k);
    return k;
}

// Stores bytes and wakes the reader; the parsing is done by step() on the thread that reads. The
// queue has no limit here, so a feeder that wants one calls waitForRoom first.
bool FedStream::feed(const void* data, size_t bytes)
{
    if (bytes == 0) return true;
    if (!data) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ended) return false;
        const auto* in = static_cast<const unsigned char*>(data);
        // With skipUntil 1000 and heldBase 600, a chunk of 500 moves heldBase to 1000 and stores
        // its last 100 bytes. heldBase must advance over skipped bytes, or later offsets would no
        // longer match the feed.
        if (heldBytes() == 0 && heldBase < skipUntil) {
            // Inside a leading tag skipped by its size: its bytes are not kept.
            const size_t skipped = static_cast<size_t>(std::min<uint64_t>(bytes, skipUntil - heldBase));
            heldBase += skipped;
            in += skipped;
            bytes -= skipped;
        }
        held.insert(held.end(), in, in + bytes);
    }
    arrived.notify_all();
    return true;
}

void FedStream::end()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
    }
    arrived.notify_all();
    roomMade.notify_all();
}

// A read waiting through a reset stays in its loop and goes on with the new feed. current is not
// cleared, since startWalk sets it before walk or stuck use it.
void FedStream::reset()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        held.clear();
        heldHead = 0;
        heldBase = 0;
        skipUntil = 0;
        out.clear();
        outHead = 0;
        taken = 0;
        ended = false;
        phase = Phase::leading;
        position = 0;
        released = 0;
        scanFrom = 0;
        afterTag = false;
        chainHeaders = 2;
        audioId = 0;
        systemStream = false;
        walkedSamples = 0;
        first = AudioFrameHeader{};
    }
    arrived.notify_all();
    roomMade.notify_all();
}

// Drives the parsing: step() runs until it can do no more with the bytes at hand, and only then
// does the thread wait, giving up the lock so that feed() can add to them.
size_t FedStream::read(void* buffer, size_t bytes)
{
    if (bytes == 0) return 0;
    std::unique_lock<std::mutex> guard(lock);
    // Whole chunks until the feed ends: the decoder takes a short read as the
    // last chunk of the stream, so a partial one mid-stream would cut a frame.
    while (deliverable() < bytes && phase != Phase::done) {
        if (step()) continue;
        if (ended) {
            finish();
            continue;
        }
        arrived.wait(guard);
    }
    const size_t n = std::min(bytes, deliverable());
    if (n == 0) return 0;
    std::memcpy(buffer, out.data() + outHead, n);
    outHead += n;
    compactFront(out, outHead);
    taken += n;
    guard.unlock();
    roomMade.notify_all();
    return n;
}

// Counts parsed and unparsed bytes together, so a held tag takes up room too. A limit of 0 can
// never be met and waits for the end.
bool FedStream::waitForRoom(size_t limit)
{
    std::unique_lock<std::mutex> guard(lock);
    roomMade.wait(guard, [&] { return ended || heldBytes() + deliverable() < limit; });
    return !ended;
}

size_t FedStream::queued() const
{
    std::lock_guard<std::mutex> guard(lock);
    return heldBytes() + deliverable();
}

uint64_t FedStream::bytesRead() const
{
    std::lock_guard<std::mutex> guard(lock);
    return taken;
}

bool FedStream::drained() const
{
    std::lock_guard<std::mutex> guard(lock);
    return ended && heldBytes() == 0 && deliverable() == 0;
}

// For 100 walked frames of 1152 samples at 44100 Hz this gives 115200 * 1000 / 44100 = 2612 ms,
// rounded down. A frameBytes of 0 marks free format, where no samples are counted.
int64_t FedStream::durationMs() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (phase != Phase::done || systemStream || first.sampleRateHz == 0 || first.frameBytes == 0) return -1;
    return static_cast<int64_t>(walkedSamples * 1000 / static_cast<uint64_t>(first.sampleRateHz));
}

// Turns true only when a read has examined the first four bytes, not when they are fed.
bool FedStream::isSystemStream() const
{
    std::lock_guard<std::mutex> guard(lock);
    return systemStream;
}

// Copies to the output without dropping anything or moving released, which lets the system phase
// pick payloads out of their packets.
void FedStream::releaseRange(uint64_t from, uint64_t to)
{
    from = std::max(from, heldBase);
    to = std::min(to, heldEnd());
    if (from >= to) return;
    const auto begin = held.begin() + static_cast<std::ptrdiff_t>(heldHead + (from - heldBase));
    out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(to - from));
}

// Hands out the bytes from released up to the given offset, then drops them. released only grows
// here, so no byte goes out twice; raising it without this call is how leading tags are discarded.
void FedStream::release(uint64_t to)
{
    if (to <= released) return;
    releaseRange(released, to);
    released = to;
    dropBefore(to);
}

// heldHead and heldBase move by the same amount, which keeps the remaining bytes at their feed
// offsets. An offset past the held bytes drops just what is held.
void FedStream::dropBefore(uint64_t offset)
{
    const uint64_t to = std::min(offset, heldEnd());
    if (to <= heldBase) return;
    heldHead += static_cast<size_t>(to - heldBase);
    heldBase = to;
    compactFront(held, heldHead);
}

// Makes this frame the reference for sameStream, so after junk the stream may go on with other
// parameters. Its four header bytes must still be held when this is called.
bool FedStream::startWalk(uint64_t at)
{
    HeldBytes view(*this);
    uint8_t h[4];
    bool more = false;
    if (view.read(at, h, 4, more) != 4 || !parseAudioFrameHeader(h, first)) return false;
    current = first;
    position = at;
    phase = first.frameBytes == 0 ? Phase::pass : Phase::walk;
    return true;
}

bool FedStream::step()
{
    HeldBytes view(*this);
    bool more = false;
    switch (phase) {
        case Phase::leading: {
            if (position == 0 && !afterTag) {
                uint8_t b[4];
                const size_t got = view.read(0, b, 4, more);
                if (got < 4 && more) return false;
                if (got == 4 && isPackStart(b)) {
                    phase = Phase::system;
                    systemStream = true;
                    return true;
                }
            }
            const StreamStart start = findStreamStart(view, position, afterTag, tagHoldBytes);
            if (start.answer == Answer::later) return false;
            switch (start.kind) {
                case StreamStart::frames:
                    released = std::max(released, start.at);  // the tags are dropped
                    dropBefore(start.at);
                    startWalk(start.at);
                    return true;
                case StreamStart::plain:
                    // released stays where it is, so the search phase also hands out any bytes
                    // before this point, unlike the cases that raise it.
                    position = start.at;
                    phase = Phase::search;
                    return true;
                case StreamStart::scan:
                    released = std::max(released, start.at);
                    dropBefore(start.at);
                    position = start.at;
                    chainHeaders = start.headers;
                    phase = Phase::scan;
                    return true;
                case StreamStart::skip:
                    // The tag may reach past what has arrived: dropBefore clears what is here and
                    // feed() discards the rest up to skipUntil. The phase stays leading, so
                    // findStreamStart runs again behind the tag.
                    skipUntil = start.at;
                    released = std::max(released, start.at);
                    dropBefore(start.at);
                    position = start.at;
                    afterTag = true;
                    return true;
            }
            return false;
        }
        case Phase::scan: {
            // The scan moves this past positions it has ruled out, and saving it in position means
            // they are not searched again. If the feed ends with no chain found, finish() drops
            // what remains.
            uint64_t at = position;
            const Answer chain = scanForFrameChain(view, at, UINT64_MAX, chainHeaders);
            const bool moved = at != position;
            position = at;
            released = std::max(released, at);  // what the scan passed is the tag: dropped
            dropBefore(at);
            if (chain == Answer::yes) return startWalk(at) || moved;
            return moved;
        }
        case Phase::walk: {
            // A frame at 1000 with 417 bytes puts next at 1417; once a matching header stands
            // there, the bytes up to 1417 go out and the frame's samples are counted.
            const uint64_t next = position + static_cast<uint64_t>(current.frameBytes);
            uint8_t h[4];
            const size_t got = view.read(next, h, 4, more);
            if (got < 4 && more) return false;
            AudioFrameHeader following;
            if (got == 4 && parseAudioFrameHeader(h, following) && sameStream(first, following) &&
                following.frameBytes > 0) {
                release(next);
                walkedSamples += static_cast<uint64_t>(current.samplesPerFrame);
                position = next;
                current = following;
                return true;
            }
            scanFrom = next;
            phase = Phase::stuck;
            return true;
        }
        case Phase::stuck: {
            const uint64_t limit = position + static_cast<uint64_t>(current.frameBytes) + stuckHoldBytes;
            uint64_t at = scanFrom;
            const Answer chain = scanForFrameChain(view, at, limit, 2);
            const bool moved = at != scanFrom;
            scanFrom = at;
            if (chain == Answer::yes) {
                release(at);  // junk between frames goes out as it is, the decoder passes it over
                return startWalk(at) || moved;
            }
            if (chain == Answer::later) return moved;
            // Leaving the phase at stuck lets finish() still know where the last frame ends, so
            // that it looks for tags only behind it.
            if (ended && at < limit) return false;  // the end: finish() looks at what is held
            position = at;                          // too much for a tag: junk in the stream
            phase = Phase::search;
            return true;
        }
        case Phase::search: {
            // Bytes go out up to the next possible frame start, which stays held until it can be
            // judged. If the bytes left are 12 34 FF, the first two are released and FF waits for
            // the rest of its header.
            uint64_t at = position;
            const Answer chain = scanForFrameChain(view, at, UINT64_MAX, 2);
            bool moved = at != position;
            position = at;
            if (chain == Answer::yes) {
                release(at);
                return startWalk(at) || moved;
            }
            if (chain == Answer::later) {
                // Bytes before the next 0xFF cannot begin a header: out they go.
                while (at < heldEnd() && held[heldHead + static_cast<size_t>(at - heldBase)] != 0xFF) ++at;
                moved = moved || at != position;
                position = at;
            }
            if (at > released) {
                release(at);
                moved = true;
            }
            return chain == Answer::later && moved;
        }
        case Phase::pass: {
            if (heldEnd() < released + trailingHoldBytes) return false;
            const uint64_t to = heldEnd() - trailingHoldBytes;
            if (to <= released) return false;
            release(to);
            return true;
        }
        case Phase::system: {
            SystemUnit unit;
            if (readSystemUnit(view, position, unit) == Answer::later) return false;
            if (unit.end) {
                dropBefore(heldEnd());
                phase = Phase::done;
                return true;
            }
            if (unit.audio) {
                // The first audio packet decides which stream is followed; packets with other ids
                // are passed over.
                if (audioId == 0) audioId = unit.packetId;
                if (unit.packetId == audioId)
                    releaseRange(unit.payloadAt, unit.payloadAt + unit.payloadBytes);
            }
            const bool moved = unit.next != position;
            position = unit.next;
            dropBefore(position);
            return moved;
        }
        case Phase::done:
            return false;
    }
    return false;
}

void FedStream::finish()
{
    uint64_t validEnd = released;  // bytes before this are frames or already out
    switch (phase) {
        case Phase::walk:
        case Phase::stuck:
            // The last frame is shielded from the tag checks, as its data could hold bytes that
            // look like a tag. If it is cut off, validEnd is the end of the held bytes and its
            // samples are not counted.
            validEnd = std::min(position + static_cast<uint64_t>(current.frameBytes), heldEnd());
            if (validEnd == position + static_cast<uint64_t>(current.frameBytes))
                walkedSamples += static_cast<uint64_t>(current.samplesPerFrame);
            break;
        case Phase::leading:
        case Phase::search:
        case Phase::pass:
            break;
        case Phase::scan:
        case Phase::system:
        case Phase::done:
            dropBefore(heldEnd());
            phase = Phase::done;
            return;
    }
    validEnd = std::max(validEnd, released);
    HeldBytes view(*this);
    bool more = false;
    uint64_t end = heldEnd();
    uint8_t tag[apeFooterBytes];
    if (end >= validEnd + id3v1Bytes && view.read(end - id3v1Bytes, tag, 3, more) == 3 &&
        std::memcmp(tag, "TAG", 3) == 0) {
        end -= id3v1Bytes;
    }
    if (end >= validEnd + apeFooterBytes &&
        view.read(end - apeFooterBytes, tag, apeFooterBytes, more) == apeFooterBytes) {
        // With validEnd 9000 and end 10000, a tag of 300 bytes moves end to 9700, while a claimed
        // 2000 is cut to 9000.
        const uint64_t bytes = apeTagBytes(tag);
        // The footer's size never reaches into the frames before it.
        if (bytes != 0) end = bytes <= end - validEnd ? end - bytes : validEnd;
    }
    // Junk after the last frame that is no tag goes out as well; what lies between end and
    // heldEnd() is then dropped.
    release(end);
    dropBefore(heldEnd());
    phase = Phase::done;
}

}  // namespace lombrix
