// SPDX-License-Identifier: MIT
// The handle API's functions: their arguments checked, the work done by the
// decoder handle.
#include <cstring>

#include "handle/decoder_handle.h"
#include "input/stream_damage.h"
#include "lombrix_stream.h"
#include "velophon_decoder.h"

using namespace velophon;

namespace {

// Checks arguments for the C entry points and passes the work on to the decoder handle. Opening a
// file or memory makes the stream, the decoder and the probe in that order, and a failed step
// releases what the earlier ones made; a feed opens without a probe, having no bytes yet. Settings
// are fields of the handle, accepted until its reading flag is set. The error pointer of the open
// calls may be null, and the reason is then dropped.
void setError(int* error, int value)
{
    if (error != nullptr) *error = value;
}

// A code without a case becomes VELOPHON_ERR_OPEN, so a null stream never reports VELOPHON_OK,
// even if the stream's error is still the 0 it was initialised with.
int fromStreamError(int error)
{
    switch (error) {
        case LOMBRIX_STREAM_ERR_NOT_MPEG:
            return VELOPHON_ERR_NOT_MPEG;
        case LOMBRIX_STREAM_ERR_NO_MEMORY:
            return VELOPHON_ERR_NO_MEMORY;
        case LOMBRIX_STREAM_ERR_BAD_ARGUMENT:
            return VELOPHON_ERR_BAD_ARGUMENT;
        default:
            return VELOPHON_ERR_OPEN;
    }
}

// A decoder over an opened stream, probed: its format is known on return.
velophon_decoder* openOver(lombrix_stream* stream, int streamError, int* error)
{
    if (stream == nullptr) {
        setError(error, fromStreamError(streamError));
        return nullptr;
    }
    int created = VELOPHON_OK;
    velophon_decoder* decoder = createDecoder(stream, created);
    if (decoder == nullptr) {
        // No decoder has taken the stream over, so it still belongs to this function and would
        // leak if left open.
        lombrix_stream_close(stream);
        setError(error, created);
        return nullptr;
    }
    const int probed = probeDecoder(*decoder);
    if (probed != VELOPHON_OK) {
        // The decoder owns the stream by now and closes it when destroyed; closing it here as well
        // would do so twice.
        destroyDecoder(decoder);
        setError(error, probed);
        return nullptr;
    }
    setError(error, VELOPHON_OK);
    return decoder;
}

// A setting that only a decoder not yet read from takes.
int checkSetting(velophon_decoder* decoder)
{
    // Tested first, so a setter that gets VELOPHON_OK back can use the handle without a null test
    // of its own.
    if (decoder == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    return decoder->reading ? VELOPHON_ERR_TOO_LATE : VELOPHON_OK;
}

}  // namespace

extern "C" velophon_decoder* velophon_open_file(const char* path, int* error)
{
    if (path == nullptr) {
        setError(error, VELOPHON_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    int streamError = 0;
    lombrix_stream* stream = lombrix_stream_open_file(path, &streamError);
    return openOver(stream, streamError, error);
}

extern "C" velophon_decoder* velophon_open_memory(const void* data, size_t size, int* error)
{
    // Null data passes only with size 0; what an empty input leads to is decided by the stream
    // layer and the probe.
    if (data == nullptr && size != 0) {
        setError(error, VELOPHON_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    int streamError = 0;
    lombrix_stream* stream = lombrix_stream_open_memory(data, size, &streamError);
    return openOver(stream, streamError, error);
}

extern "C" velophon_decoder* velophon_open_feed(int* error)
{
    int created = VELOPHON_OK;
    velophon_decoder* decoder = createDecoder(nullptr, created);
    setError(error, created);
    return decoder;
}

extern "C" int velophon_feed(velophon_decoder* decoder, const void* data, size_t size)
{
    if (decoder == nullptr || (data == nullptr && size != 0)) return VELOPHON_ERR_BAD_ARGUMENT;
    if (decoder->input != HandleInput::Feed) return VELOPHON_ERR_NOT_FEED;
    // The buffer tests its end before the size, so feeding after the end gives
    // VELOPHON_ERR_FEED_ENDED even for 0 bytes.
    switch (decoder->feed.feed(data, size)) {
        case FeedBuffer::Result::Ok:
            return VELOPHON_OK;
        case FeedBuffer::Result::NoMemory:
            return VELOPHON_ERR_NO_MEMORY;
        case FeedBuffer::Result::Ended:
            return VELOPHON_ERR_FEED_ENDED;
    }
    // Each result above returns from its case; this line only gives the function a value on the
    // remaining path.
    return VELOPHON_ERR_BAD_ARGUMENT;
}

extern "C" int velophon_feed_end(velophon_decoder* decoder)
{
    if (decoder == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    if (decoder->input != HandleInput::Feed) return VELOPHON_ERR_NOT_FEED;
    // A repeated call changes nothing and returns VELOPHON_OK again. Once ended, ready() holds
    // however few bytes are queued, which lets the last frames be decoded.
    decoder->feed.end();
    return VELOPHON_OK;
}

extern "C" int velophon_get_format(velophon_decoder* decoder, velophon_format* format)
{
    if (decoder == nullptr || format == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    return fillFormat(*decoder, *format);
}

extern "C" int velophon_set_channels(velophon_decoder* decoder, int selection)
{
    if (const int checked = checkSetting(decoder); checked != VELOPHON_OK) return checked;
    // A plain range test: it relies on LEFT being the lowest and MIX the highest of the selection
    // constants.
    if (selection < VELOPHON_DECODER_LEFT || selection > VELOPHON_DECODER_MIX)
        return VELOPHON_ERR_BAD_ARGUMENT;
    decoder->channelSelection = selection;
    return VELOPHON_OK;
}

extern "C" int velophon_set_half_rate(velophon_decoder* decoder, int on)
{
    if (const int checked = checkSetting(decoder); checked != VELOPHON_OK) return checked;
    decoder->halfRate = on != 0;
    return VELOPHON_OK;
}

extern "C" int velophon_set_gapless(velophon_decoder* decoder, int on)
{
    if (const int checked = checkSetting(decoder); checked != VELOPHON_OK) return checked;
    decoder->gapless = on != 0;
    return VELOPHON_OK;
}

extern "C" int velophon_set_precise(velophon_decoder* decoder, int on)
{
    if (const int checked = checkSetting(decoder); checked != VELOPHON_OK) return checked;
    decoder->precise = on != 0;
    return VELOPHON_OK;
}

extern "C" int velophon_set_equaliser(velophon_decoder* decoder, const float* gains, int count)
{
    if (const int checked = checkSetting(decoder); checked != VELOPHON_OK) return checked;
    // Tested before the loop, so a refused call leaves the earlier gains as they were.
    if (count < 0 || count > 32 || (gains == nullptr && count != 0)) return VELOPHON_ERR_BAD_ARGUMENT;
    // Bands from count up go back to 1. With count 3, bands 0 to 2 take the host's gains and 3 to
    // 31 become 1.0; count 0 resets all 32 and never touches gains, which may then be null.
    for (int band = 0; band < 32; ++band) decoder->equaliserGains[band] = band < count ? gains[band] : 1.0f;
    return VELOPHON_OK;
}

extern "C" long velophon_read_s16(velophon_decoder* decoder, int16_t* pcm, size_t frames)
{
    if (decoder == nullptr || (pcm == nullptr && frames != 0)) return VELOPHON_ERR_BAD_ARGUMENT;
    return readDecoder(*decoder, ReadType::S16, pcm, frames);
}

extern "C" long velophon_read_f32(velophon_decoder* decoder, float* pcm, size_t frames)
{
    if (decoder == nullptr || (pcm == nullptr && frames != 0)) return VELOPHON_ERR_BAD_ARGUMENT;
    return readDecoder(*decoder, ReadType::F32, pcm, frames);
}

extern "C" long velophon_read_s24(velophon_decoder* decoder, int32_t* pcm, size_t frames)
{
    if (decoder == nullptr || (pcm == nullptr && frames != 0)) return VELOPHON_ERR_BAD_ARGUMENT;
    // Each S24 value takes a whole int32_t, so the host's buffer needs 4 bytes a value, as for
    // F32.
    return readDecoder(*decoder, ReadType::S24, pcm, frames);
}

extern "C" int velophon_seek(velophon_decoder* decoder, int64_t frame)
{
    if (decoder == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    return seekDecoder(*decoder, frame);
}

extern "C" int64_t velophon_tell(velophon_decoder* decoder)
{
    if (decoder == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    // Counted in output sample frames: where the next read begins.
    return decoder->position;
}

extern "C" int velophon_get_report(velophon_decoder* decoder, velophon_report* report)
{
    if (decoder == nullptr || report == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    const DecoderInstance& instance = decoder->instance;
    const DamageCounts damage = streamDamage(instance.input.damage);
    // Relaxed loads give each counter whole but set no order between them, so the values may stem
    // from slightly different moments.
    report->skipped_frames = instance.decode.frame.skippedFrames.load(std::memory_order_relaxed);
    report->damage_gaps = damage.gaps;
    report->damage_frames = damage.framesSkipped;
    report->first_damage_frame = damage.firstGapFrame;
    report->changed_rate = instance.input.sync.changedRate.load(std::memory_order_relaxed);
    return VELOPHON_OK;
}

extern "C" int velophon_get_stream_info(velophon_decoder* decoder, velophon_stream_info* info)
{
    if (decoder == nullptr || info == nullptr) return VELOPHON_ERR_BAD_ARGUMENT;
    // The mode below comes from the first frame's header, so it must have been found. In push mode
    // this can return VELOPHON_ERR_NEED_MORE, and info is then left untouched.
    const int probed = probeDecoder(*decoder);
    if (probed != VELOPHON_OK) return probed;
    *info = velophon_stream_info{};
    info->mode = decoder->instance.decode.frame.header.mode;
    // These defaults stay for a fed decoder, which has no stream to ask.
    info->encoder_delay = -1;
    info->encoder_padding = -1;
    info->encoded_length = -1;
    info->duration_ms = -1;
    info->audio_bytes = -1;
    const LombrixTags* tags = nullptr;
    if (lombrix_stream* stream = decoder->stream) {
        // The system layer answers -1 for what the file does not give.
        auto ask = [stream](intptr_t request) { return lombrix_stream_request(stream, request, 0); };
        // Compared with 1 because an unknown answer of -1 would otherwise count as true.
        info->system_stream = ask(LOMBRIX_REQUEST_SYSTEM_STREAM) == 1 ? 1 : 0;
        info->encoder_delay = static_cast<int32_t>(ask(LOMBRIX_REQUEST_ENCODER_DELAY));
        info->encoder_padding = static_cast<int32_t>(ask(LOMBRIX_REQUEST_ENCODER_PADDING));
        info->encoded_length = ask(LOMBRIX_REQUEST_LENGTH_SAMPLES);
        info->duration_ms = ask(LOMBRIX_REQUEST_DURATION_MS);
        info->audio_bytes = ask(LOMBRIX_REQUEST_AUDIO_BYTES);
        tags = reinterpret_cast<const LombrixTags*>(ask(LOMBRIX_REQUEST_TAGS));
    }
    // Static, since info keeps a pointer to it after the return; without tags the host gets empty
    // texts, not null ones.
    static const char none[] = "";
    info->title = tags ? tags->title : none;
    info->artist = tags ? tags->artist : none;
    info->album = tags ? tags->album : none;
    info->comment = tags ? tags->comment : none;
    info->track = tags ? tags->track : none;
    info->year = tags ? tags->year : none;
    info->picture = tags && tags->picture ? 1 : 0;
    return VELOPHON_OK;
}

extern "C" void velophon_close(velophon_decoder* decoder)
{
    destroyDecoder(decoder);
}
