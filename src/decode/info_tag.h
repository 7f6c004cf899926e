// SPDX-License-Identifier: MIT
// The header that encoders store in the first frame of a stream instead of
// audio ("Xing" or "Info" after the side information, "VBRI" 32 bytes after
// the frame header), and the encoder's own tag behind a Xing/Info header: how
// many samples the encoder put before the audio (its delay) and after it
// (its padding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velophon {

struct InfoTag {
    bool present = false;  // the frame carries a Xing, Info or VBRI header: it is not audio
    uint32_t frames = 0;   // audio frames after this one; 0 when not given
    // The encoder tag was found and its CRC matched; only then do the two
    // counts below mean anything.
    bool encoderTag = false;
    int32_t encoderDelay = 0;    // samples before the first sample of the source (12 bits)
    int32_t encoderPadding = 0;  // samples after the last one, to the end of the last frame (12 bits)
    // The ReplayGain the encoder measured, in tenths of a dB, when its tag
    // gives one: the track's ("radio") and the album's ("audiophile").
    bool hasTrackGain = false;
    int32_t trackGainTenths = 0;
    bool hasAlbumGain = false;
    int32_t albumGainTenths = 0;
};

// Reads the header from the bytes of a whole frame (from its header on; size
// may stop short of the frame's end). sideInfoEnd is 4 plus the bytes of side
// information, without the CRC word: encoders place the Xing header there or
// two bytes further, after the CRC word.
InfoTag readInfoTag(const uint8_t* frame, size_t size, size_t sideInfoEnd);

// CRC-16 with the polynomial 0x8005, bits taken low first, starting from 0:
// the encoder tag's check over the frame's bytes up to its CRC field.
uint16_t encoderTagCrc(const uint8_t* bytes, size_t size);

}  // namespace velophon
