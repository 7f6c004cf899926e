// SPDX-License-Identifier: MIT
// The text tags of an opened file, as the tags request gives them: each kind
// of tag (ID3v2.2, 2.3 with unsynchronisation, 2.4, ID3v1.1, APE), each text
// encoding converted to UTF-8, the first kind that gives a field winning, a
// picture noticed, and nothing for a fed stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lombrix.h"
#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using StreamTags = SystemLayerTest;

// Copies the bytes as they stand, without a conversion or a closing NUL: callers add the encoding
// byte and any terminator themselves.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Spreads n over four bytes of seven bits each, highest first, so no byte has its top bit set and
// none can look like a sync byte: 300 becomes 0, 0, 2, 44. Bits above the 28th are dropped.
Bytes syncSafe(size_t n)
{
    return {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
}

// An ID3v2 frame of version 2 (3-byte id and size), 3 (plain size) or 4 (sync-safe size).
Bytes frame(int version, const std::string& id, const Bytes& body)
{
    // The id must suit the version, three letters for 2 and four for 3 and 4; nothing here checks
    // it.
    Bytes out = text(id);
    const size_t n = body.size();
    if (version == 2) {
        out.insert(out.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    } else {
        Bytes size = version == 4 ? syncSafe(n)
                                  : Bytes{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        out.insert(out.end(), size.begin(), size.end());
        // Two flag bytes, both clear, end the 10-byte header of versions 3 and 4. Version 2 has no
        // flags, so its header is 6 bytes.
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The size is sync-safe in every version, unlike the frame sizes, and leaves out the 10-byte tag
// header. It counts the frames as passed in, so unsynchronised ones must already hold their extra
// zeros.
Bytes tagOf(int version, uint8_t flags, const Bytes& frames)
{
    Bytes out = {'I', 'D', '3', uint8_t(version), 0, flags};
    Bytes size = syncSafe(frames.size());
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// An 0x00 after every 0xFF, as a tag with the unsynchronisation flag stores its frames.
Bytes unsynchronised(const Bytes& frames)
{
    Bytes out;
    for (uint8_t b : frames) {
        out.push_back(b);
        // The frames were built before this step, so their size fields count the bytes without the
        // added zeros: the body {0, 0xFF, 'Y'} keeps the size 3 but takes up 4 bytes. A reader has
        // to take the zeros out before it trusts the sizes.
        if (b == 0xFF) out.push_back(0x00);
    }
    return out;
}

// The leading 0 is the encoding byte that marks a text frame as Latin-1. The string must hold raw
// Latin-1 bytes, such as \xE9 for é, not UTF-8.
Bytes latin1(const std::string& s)
{
    return concat({{0}, text(s)});
}

// "Ünï" in UTF-16 little-endian with its byte-order mark, ended by a NUL.
const Bytes utf16Uni = {1, 0xFF, 0xFE, 0xDC, 0x00, 'n', 0, 0xEF, 0x00, 0, 0};

Bytes apeItem(const std::string& key, const std::string& value, uint32_t flags = 0)
{
    // Sizes in APE tags are little-endian. Only the low 16 bits of the length and the low 8 bits
    // of the flags are stored, which limits a value to 65535 bytes.
    Bytes out = {uint8_t(value.size()), uint8_t(value.size() >> 8), 0, 0, uint8_t(flags), 0, 0, 0};
    Bytes k = text(key);
    out.insert(out.end(), k.begin(), k.end());
    // The NUL ends the key only; the value has none, and its length comes from the size field.
    out.push_back(0);
    Bytes v = text(value);
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// Builds a tag that has a footer but no header, so a reader must find it from its end. The count
// is written as given and not checked against the items, which lets a test claim more than there
// are.
Bytes apeFooterTag(const Bytes& items, uint32_t count)
{
    // The size in the footer covers the items and the footer itself: one 15-byte item gives 47.
    const uint32_t size = uint32_t(items.size() + 32);
    // Written into a footer of its final size: g++ 12 takes a chain of
    // inserts into a growing vector for an overflow (-Wstringop-overflow).
    Bytes footer(32, 0);
    std::memcpy(footer.data(), "APETAGEX", 8);
    const uint8_t fields[] = {0xD0,
                              0x07,
                              0,
                              0,  // version 2000
                              uint8_t(size),
                              uint8_t(size >> 8),
                              0,
                              0,
                              uint8_t(count)};
    std::memcpy(footer.data() + 8, fields, sizeof fields);  // then flags and reserved bytes, zero
    return concat({items, footer});
}

// Lays the fields out at their fixed offsets and leaves the album, at 63, empty. Title and artist
// have 30 bytes each and are not cut here: a longer title would run into the artist.
Bytes id3v1(const std::string& title, const std::string& artist, uint8_t track)
{
    Bytes out(128, 0);
    std::memcpy(out.data(), "TAG", 3);
    std::memcpy(out.data() + 3, title.data(), title.size());
    std::memcpy(out.data() + 33, artist.data(), artist.size());
    std::memcpy(out.data() + 93, "1999", 4);
    std::memcpy(out.data() + 97, "v1 comment", 10);
    // Byte 125 stays zero because the comment ends at 106; that zero before the track number is
    // what tells ID3v1.1 from a 30-byte comment.
    out[126] = track;
    return out;
}

// Each case puts its tags before or after the same audio and lists the text expected for each
// field, with an empty string where no tag gives one.
TEST_F(StreamTags, EveryKindOfTagAndTextEncodingIsReadAsUtf8)
{
    const Bytes audio = layer3Stream({128}, 20);
    struct Case {
        const char* label;
        Bytes before, after;
        const char *title, *artist, *album, *track, *year, *comment;
        int picture, sources;
    };
    // The body is the encoding byte (3 for UTF-8), a language, a description ended by a NUL, then
    // the text. Only the last part is expected back as the comment.
    const Bytes comment = concat({{3}, text("eng"), text("desc"), {0}, text("a comment")});
    const Case cases[] = {
        {"ID3v2.3, Latin-1 and UTF-16",
         tagOf(3, 0,
               concat({frame(3, "TIT2", utf16Uni), frame(3, "TPE1", latin1("Art\xE9")),
                       frame(3, "TALB", latin1("Album")), frame(3, "TRCK", latin1("4/12")),
                       frame(3, "TYER", latin1("2001")), frame(3, "COMM", comment),
                       frame(3, "APIC", {0, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 0, 0x89})})),
         {},
         "\xC3\x9Cn\xC3\xAF",
         "Art\xC3\xA9",
         "Album",
         "4/12",
         "2001",
         "a comment",
         1,
         LOMBRIX_TAGS_ID3V2},
        {"ID3v2.4, UTF-8 and UTF-16BE, a year as TDRC",
         tagOf(4, 0,
               concat({frame(4, "TIT2", concat({{3}, text("\xE2\x99\xAB song")})),
                       frame(4, "TPE1", {2, 0x00, 'A', 0x00, 'B'}), frame(4, "TDRC", latin1("2024-05-01"))})),
         {},
         "\xE2\x99\xAB song",
         "AB",
         "",
         "",
         "2024-05-01",
         "",
         0,
         LOMBRIX_TAGS_ID3V2},
        {"ID3v2.2",
         tagOf(
             2, 0,
             concat({frame(2, "TT2", latin1("Two")), frame(2, "TP1", latin1("Old")), frame(2, "PIC", {0})})),
         {},
         "Two",
         "Old",
         "",
         "",
         "",
         "",
         1,
         LOMBRIX_TAGS_ID3V2},
        {"ID3v2.3 unsynchronised",
         tagOf(3, 0x80,
               unsynchronised(concat({frame(3, "TIT2", {0, 0xFF, 'Y'}), frame(3, "TPE1", latin1("Z"))}))),
         {},
         "\xC3\xBFY",
         "Z",
         "",
         "",
         "",
         "",
         0,
         LOMBRIX_TAGS_ID3V2},
        {"ID3v1.1 with a track",
         {},
         id3v1("V1 title", "V1 artist", 9),
         "V1 title",
         "V1 artist",
         "",
         "9",
         "1999",
         "v1 comment",
         0,
         LOMBRIX_TAGS_ID3V1},
        {"APE before ID3v1: APE wins, ID3v1 fills the rest",
         {},
         concat({apeFooterTag(concat({apeItem("Title", "Ape title"), apeItem("ALBUM", "Ape album"),
                                      apeItem("Cover Art (Front)", "x", 2)}),
                              3),
                 id3v1("V1 title", "V1 artist", 2)}),
         "Ape title",
         "V1 artist",
         "Ape album",
         "2",
         "1999",
         "v1 comment",
         1,
         LOMBRIX_TAGS_APE | LOMBRIX_TAGS_ID3V1},
        {"no tag", {}, {}, "", "", "", "", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("tagged.mp3", concat({c.before, audio, c.after}));
        ASSERT_GT(sysOpenStream(path.c_str(), 0), 0);
        // The request answers an address in its integer result, hence the cast. The fields are
        // compared while the stream is still open.
        const auto* tags = reinterpret_cast<const LombrixTags*>(sysPassThrough(LOMBRIX_REQUEST_TAGS, 0));
        // An opened file without tags must still give a structure, with empty strings and zero
        // sources; only a stream that was not opened from a file answers 0.
        ASSERT_NE(tags, nullptr);
        EXPECT_STREQ(tags->title, c.title);
        EXPECT_STREQ(tags->artist, c.artist);
        EXPECT_STREQ(tags->album, c.album);
        EXPECT_STREQ(tags->track, c.track);
        EXPECT_STREQ(tags->year, c.year);
        EXPECT_STREQ(tags->comment, c.comment);
        EXPECT_EQ(tags->picture, c.picture);
        // The mask names the kinds that supplied something, so the APE and ID3v1 case expects both
        // bits though APE wins the title.
        EXPECT_EQ(tags->sources, c.sources);
        // The audio is delivered without the tags, as before.
        EXPECT_TRUE(readAll() == audio);
        sysCloseStream();
    }
}

// Gains are stored under a name, not in a field of their own: the name is the description of a
// TXXX frame or the key of an APE item.
TEST_F(StreamTags, ReplayGainComesFromUserTextFramesAndApeItems)
{
    const Bytes audio = layer3Stream({128}, 20);
    // One name is in lower case and the other in upper case, so the lookup must not depend on
    // case. Each body is the encoding byte, the name, a NUL and the value, and the value must come
    // back with its sign and unit.
    const Bytes id3 =
        tagOf(3, 0,
              concat({frame(3, "TXXX", concat({latin1("replaygain_track_gain"), {0}, text("-6.02 dB")})),
                      frame(3, "TXXX", concat({latin1("REPLAYGAIN_ALBUM_GAIN"), {0}, text("+1.50 dB")}))}));
    // With a single item in this tag, the album gain must stay empty.
    const Bytes ape = apeFooterTag(apeItem("REPLAYGAIN_TRACK_GAIN", "-3.00 dB"), 1);
    struct Case {
        Bytes before, after;
        const char *track, *album;
    };
    for (const Case& c : {Case{id3, {}, "-6.02 dB", "+1.50 dB"}, Case{{}, ape, "-3.00 dB", ""}}) {
        const std::string path = dir.write("gain.mp3", concat({c.before, audio, c.after}));
        ASSERT_GT(sysOpenStream(path.c_str(), 0), 0);
        const auto* tags = reinterpret_cast<const LombrixTags*>(sysPassThrough(LOMBRIX_REQUEST_TAGS, 0));
        ASSERT_NE(tags, nullptr);
        EXPECT_STREQ(tags->trackGain, c.track);
        EXPECT_STREQ(tags->albumGain, c.album);
        sysCloseStream();
    }
}

// Damage in a tag must not keep the file from opening, and a field that cannot be read whole must
// come back empty.
TEST_F(StreamTags, DamagedTagsAreReadNoFurtherThanTheyGo)
{
    const Bytes audio = layer3Stream({128}, 20);
    // A frame that claims more bytes than the tag holds, an APE item longer than its tag.
    Bytes overlong = frame(3, "TIT2", latin1("Title"));
    // Byte 7 is the lowest byte of the frame's size, after the 4-byte id. The size becomes 127,
    // while only the 6 bytes of the body are left in the tag.
    overlong[7] = 0x7F;
    // In the second case the footer claims 40 items over the bytes of one. The reader has to stop
    // where the bytes end and still keep that one.
    const Bytes cases[][2] = {
        {tagOf(3, 0, concat({frame(3, "TPE1", latin1("Kept")), overlong})), {}},
        {{}, apeFooterTag(apeItem("Title", "x"), 40)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("damaged.mp3", concat({c[0], audio, c[1]}));
        ASSERT_GT(sysOpenStream(path.c_str(), 0), 0);
        const auto* tags = reinterpret_cast<const LombrixTags*>(sysPassThrough(LOMBRIX_REQUEST_TAGS, 0));
        ASSERT_NE(tags, nullptr);
        // An empty first part marks the APE case, whose whole item is kept; in the other case the
        // title is the overlong frame and must be dropped.
        EXPECT_STREQ(tags->title, c[0].empty() ? "x" : "");
        // The last close also matters to the request after the loop, which needs no file to be
        // open.
        sysCloseStream();
    }
    // A fed stream has no tags to give.
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_TAGS, 0), 0);
}

}  // namespace
}  // namespace lombrix_test
