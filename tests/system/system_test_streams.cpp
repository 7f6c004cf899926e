// SPDX-License-Identifier: MIT
#include "system_test_streams.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lombrix.h"
#include "support/test_files.h"

namespace lombrix_test {

// Builds MPEG audio frames, tags and program streams as byte vectors, and measures them again. The
// Layer III builders and the walker frameStarts share one length formula, frameBytes, so the Xing
// builder can count the frames of a stream made here. Audio bytes can then pass through multiplex,
// whose packet positions audioPacketOffsets recovers from the length fields. TempDir puts bytes on
// disk, while readAll collects what sysReadStream delivers. The builders keep no state between
// calls.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lombrix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
    // mkdtemp has overwritten the six X's in pattern with the name it chose, so the copy must come
    // after the call.
    path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const
{
    const std::string file = path + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// The chunk is both buffer size and amount asked for, so it must be positive. Short answers are
// appended as they come, and a negative answer ends the loop just as 0 does.
Bytes readAll(int32_t chunk)
{
    Bytes all;
    Bytes buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int32_t got = sysReadStream(buffer.data(), chunk);
        if (got <= 0) break;
        EXPECT_LE(got, chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        // A reader that never answers 0 would otherwise hang the test.
        if (all.size() > (64u << 20)) {
            ADD_FAILURE() << "the stream does not end";
            break;
        }
    }
    return all;
}

Bytes conformanceStream(const std::string& name)
{
    const std::string path = velophon::test::conformanceDir() + "/reference/" + name;
    return velophon::test::fileExists(path) ? velophon::test::readFile(path) : Bytes{};
}

namespace {

int bitrateOf(int layer, int index)
{
    static const int rates[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    return rates[layer - 1][index];
}

int layer3Index(int kbps)
{
    for (int i = 1; i < 15; ++i) {
        if (bitrateOf(3, i) == kbps) return i;
    }
    ADD_FAILURE() << "no Layer III bit rate " << kbps;
    // Index 9 is 128 kbit/s, so the caller can still build a frame once the failure is recorded.
    return 9;
}

size_t frameBytes(const uint8_t* h)
{
    static const int hz[3] = {44100, 48000, 32000};
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int kbps = bitrateOf(layer, h[2] >> 4);
    const int rate = hz[(h[2] >> 2) & 3];
    const int pad = (h[2] >> 1) & 1;
    return layer == 1 ? static_cast<size_t>((12 * kbps * 1000 / rate + pad) * 4)
                      : static_cast<size_t>(144 * kbps * 1000 / rate + pad);
}

void putBigEndian32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void putLittleEndian32(Bytes& b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}

}  // namespace

std::vector<size_t> frameStarts(const Bytes& stream)
{
    std::vector<size_t> starts;
    size_t p = 0;
    // Stops at the first bytes without a sync pattern, such as a trailing tag.
    while (p + 4 <= stream.size() && stream[p] == 0xFF && (stream[p + 1] & 0xF0) == 0xF0) {
        const size_t length = frameBytes(stream.data() + p);
        if (length == 0 || p + length > stream.size()) break;
        starts.push_back(p);
        p += length;
    }
    return starts;
}

Bytes silentLayer3Frame(int kbps, bool padding)
{
    const uint8_t header[4] = {0xFF, 0xFB, static_cast<uint8_t>((layer3Index(kbps) << 4) | (padding ? 2 : 0)),
                               0x04};
    Bytes frame(frameBytes(header), 0);
    std::copy(header, header + 4, frame.begin());
    return frame;
}

Bytes layer3Stream(const std::vector<int>& kbps, size_t frames)
{
    Bytes stream;
    uint64_t owed = 0;  // padding: bytes of 1/44100 s owed, as encoders spread the fraction
    for (size_t k = 0; k < frames; ++k) {
        const int rate = kbps[k % kbps.size()];
        // At 128 kbit/s each frame adds a remainder of 42300: frame 0 stays at 417 bytes, frame 1
        // reaches 84600, is padded to 418 and leaves 40500 owed.
        owed += static_cast<uint64_t>(144 * rate * 1000 % 44100);
        const bool pad = owed >= 44100;
        if (pad) owed -= 44100;
        const Bytes frame = silentLayer3Frame(rate, pad);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// The counts cover following alone, and the caller must put the returned frame in front of it.
// With a table, following must hold at least one whole frame; tag needs four characters.
Bytes xingFrame(const Bytes& following, bool withToc, const char* tag)
{
    Bytes frame = silentLayer3Frame(128);
    const std::vector<size_t> starts = frameStarts(following);
    Bytes fields(tag, tag + 4);
    putBigEndian32(fields, withToc ? 7 : 3);
    putBigEndian32(fields, static_cast<uint32_t>(starts.size()));
    putBigEndian32(fields, static_cast<uint32_t>(following.size()));
    if (withToc) {
        for (int i = 0; i < 100; ++i) {
            // Entry i is the frame i percent into the stream, its offset scaled to 256ths of the
            // size: with 200 frames, entry 50 uses frame 100. As the offset is below the size, the
            // value fits a byte.
            const size_t at = starts[starts.size() * static_cast<size_t>(i) / 100];
            fields.push_back(static_cast<uint8_t>(at * 256 / following.size()));
        }
    }
    std::copy(fields.begin(), fields.end(), frame.begin() + 4 + 32);  // after stereo side information
    return frame;
}

Bytes id3v2Tag(const Bytes& body, bool footer)
{
    const auto size = static_cast<uint32_t>(body.size());
    Bytes tag = {
        'I', 'D', '3', static_cast<uint8_t>(footer ? 4 : 3), 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
    // Seven bits go in each byte, high part first: 300 becomes 0, 0, 2, 44. The size leaves out
    // header and footer and must stay below 2^28.
    for (int s = 21; s >= 0; s -= 7) tag.push_back(static_cast<uint8_t>((size >> s) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    if (footer) {
        tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10});
        for (int s = 21; s >= 0; s -= 7) tag.push_back(static_cast<uint8_t>((size >> s) & 0x7F));
    }
    return tag;
}

Bytes id3v1Tag()
{
    const char start[] = "TAGA title";  // the identifier, then the title field
    Bytes tag(128, 0);
    std::copy(start, start + std::strlen(start), tag.begin());
    tag[127] = 12;
    return tag;
}

Bytes apeTag(bool withHeader)
{
    Bytes items;
    putLittleEndian32(items, 5);  // value size
    putLittleEndian32(items, 0);  // item flags
    for (char c : std::string("Title")) items.push_back(static_cast<uint8_t>(c));
    items.push_back(0);
    // The value is frame-like bytes: they must not reach the decoder either.
    items.insert(items.end(), {0xFF, 0xFB, 0x90, 0x04, 0x00});
    auto block = [&](bool isHeader) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        putLittleEndian32(b, 2000);
        // The size counts items and footer but not the header: 19 + 32 = 51 in both blocks, though
        // a tag with a header is 83 bytes long.
        putLittleEndian32(b, static_cast<uint32_t>(items.size() + 32));
        putLittleEndian32(b, 1);
        putLittleEndian32(b, (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0));
        b.resize(32, 0);
        return b;
    };
    Bytes tag;
    if (withHeader) tag = block(true);
    tag.insert(tag.end(), items.begin(), items.end());
    const Bytes footer = block(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

namespace {

// The low three bits of the MPEG-2 header's byte 13, 0xFA, announce the 2 stuffing bytes, so
// audioPacketOffsets steps over 14 + 2 = 16 bytes; the MPEG-1 form has 12.
void packHeader(Bytes& out, bool mpeg2)
{
    if (mpeg2) {
        // SCR and mux rate with their marker bits, then two stuffing bytes.
        out.insert(out.end(),
                   {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xFA, 0xFF, 0xFF});
    } else {
        out.insert(out.end(), {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91});
    }
}

void packet(Bytes& out, uint8_t id, const Bytes& header, const Bytes& payload)
{
    // The length leaves out the six bytes before it ends and has 16 bits, so header and payload
    // together must not exceed 65535.
    const size_t length = header.size() + payload.size();
    out.insert(out.end(), {0, 0, 1, id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Packet headers of audio packets, varied: stuffing, buffer size and time stamps (MPEG-1),
// or flags, time stamp and header stuffing in the header data (MPEG-2).
Bytes audioHeader(bool mpeg2, size_t n)
{
    if (mpeg2) {
        if (n % 2 == 0) return {0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
        // The third byte, 0x0D, announces 13 more: two five-byte time stamps and three stuffing
        // bytes.
        return {0x85, 0xC0, 0x0D, 0x31, 0x00, 0x01, 0x00, 0x01,
                0x11, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF};
    }
    switch (n % 3) {
        case 0:
            return {0xFF, 0xFF, 0x40, 0x20, 0x21, 0x00, 0x01, 0x00, 0x01};
        case 1:
            return {0x0F};
        default:
            return {0x40, 0x20, 0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01};
    }
}

}  // namespace

// For the loop to advance, payloadSizes must be non-empty and hold a size above 0.
Bytes multiplex(const Bytes& es, const MuxOptions& options)
{
    Bytes out;
    packHeader(out, options.mpeg2);
    if (options.otherStreams) {
        // System header: rate bound, audio and video bounds, then two stream entries.
        packet(out, 0xBB, {0x80, 0x1B, 0x91, 0x04, 0xE1, 0xFF, 0xC0, 0xC0, 0x20, 0xE0, 0xE0, 0x2E}, {});
    }
    size_t at = 0;
    for (size_t n = 0; at < es.size(); ++n) {
        if (n > 0 && (n % 3 == 0 || options.sectorPadding)) packHeader(out, options.mpeg2);
        if (options.otherStreams) {
            // Video bytes that hold a would-be audio frame header; padding; private data.
            Bytes video(300 + n % 7, 0x11);
            video[10] = 0xFF;
            video[11] = 0xFD;
            packet(out, 0xE0, options.mpeg2 ? Bytes{0x81, 0x00, 0x00} : Bytes{0x0F}, video);
            if (n % 2 == 1) packet(out, 0xBE, {}, Bytes(20 + n % 5, 0xFF));
            if (n % 4 == 2)
                packet(out, 0xBD, options.mpeg2 ? Bytes{0x81, 0x00, 0x00} : Bytes{0x0F}, Bytes(40, 0xFF));
        }
        // With the default sizes, 2000 bytes of audio split into 1, 377 and the remaining 1622, so
        // packet borders fall inside frames.
        const size_t take = std::min(options.payloadSizes[n % options.payloadSizes.size()], es.size() - at);
        packet(out, 0xC0, audioHeader(options.mpeg2, n), Bytes(es.begin() + at, es.begin() + at + take));
        at += take;
        if (options.sectorPadding) out.insert(out.end(), 20, 0);
        if (options.otherStreams && n == 0 && !options.sectorPadding) {
            // A second audio stream, after the first has appeared: not delivered.
            packet(out, 0xC1, audioHeader(options.mpeg2, 1), Bytes(100, 0x5A));
        }
    }
    out.insert(out.end(), {0, 0, 1, 0xB9});
    return out;
}

// Steps by length fields without searching for start codes, so packets must lie back to back, as
// multiplex writes them without sectorPadding.
std::vector<size_t> audioPacketOffsets(const Bytes& muxed)
{
    std::vector<size_t> offsets;
    size_t p = 0;
    // The closing end code has only four bytes, so it ends the loop when it comes last.
    while (p + 6 <= muxed.size()) {
        const uint8_t id = muxed[p + 3];
        if (id == 0xBA) {
            p += (muxed[p + 4] & 0xC0) == 0x40 ? 14 + (muxed[p + 13] & 7) : 12;
        } else if (id == 0xB9) {
            p += 4;
        } else {
            if (id == 0xC0) offsets.push_back(p);
            p += 6 + ((muxed[p + 4] << 8) | muxed[p + 5]);
        }
    }
    return offsets;
}

}  // namespace lombrix_test
