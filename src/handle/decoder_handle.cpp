// SPDX-License-Identifier: MIT
#include "handle/decoder_handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "decode/frame_drivers.h"
#include "decode/frame_header.h"
#include "decode/stream_tables.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "input/stream_damage.h"
#include "synthesis/gapless_trim.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {

namespace {

// The byte source of a handle: whole requests from the system layer's
// stream (its reads may come in pieces), or the fed bytes.
int32_t readHandleBytes(void* context, void* buffer, int32_t bytes)
{
    auto& decoder = *static_cast<velophon_decoder*>(context);
    if (decoder.input == HandleInput::Feed) return decoder.feed.read(buffer, bytes);
    auto* at = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    while (delivered < bytes && decoder.stream != nullptr) {
        const long got =
            lombrix_stream_read(decoder.stream, at + delivered, static_cast<size_t>(bytes - delivered));
        if (got < 0) decoder.readFailed = true;
        if (got <= 0) break;
        delivered += static_cast<int32_t>(got);
    }
    return delivered;
}

int32_t samplesPerFrame(const FrameState& frame)
{
    if (frame.header.layer == 1) return 384;
    if (frame.header.layer == 3) return 576 * frame.layout.granules;
    return 1152;
}

int32_t streamRateHz(const FrameHeader& header)
{
    if (header.sampleRateIndex < 0 || header.sampleRateIndex > 2) return 0;
    return streamSampleRatesHz[versionRow(header.version)][header.sampleRateIndex];
}

// The encoder tag gives the delay and padding, and the host wants them trimmed.
bool trimsEncoderSamples(const velophon_decoder& decoder)
{
    return decoder.gapless && decoder.info.encoder_delay >= 0 && decoder.info.padding >= 0;
}

// The first stream sample (full rate, the Info frame counting none) that is output.
int64_t firstKeptSample(const velophon_decoder& decoder)
{
    return trimsEncoderSamples(decoder) ? int64_t{decoder.info.encoder_delay} + decoderDelaySamples : 0;
}

// What opening a stream clears besides the stream reset: the synthesis
// starts from silence, the sync search from the bare pattern, the Layer II
// table choice is forgotten, the damage report begins anew.
void startNewStream(DecoderInstance& instance)
{
    clearStreamDamage(instance.input.damage);
    instance.synthesis.outputChannels.count.store(0, std::memory_order_relaxed);
    for (SynthesisHistory& history : instance.synthesis.polyphase.history) {
        std::fill(std::begin(history.values), std::end(history.values), int16_t{0});
        history.wideBlocksLeft = 0;
    }
    instance.synthesis.precise.clearPending.store(true, std::memory_order_release);
    setBareSyncPattern(instance.input.sync);
    instance.decode.layer3.dequant.power.powerTablesDue.store(true);
    instance.decode.frame.layout.allocTableId = -1;
    instance.decode.frame.layout.allocTable = nullptr;
}

// The settings into the instance, once the first frame's header is known.
// A seek keeps the output's channels (the host's buffers are sized for
// them): the frame the instance decoded last may have had other ones.
void applySettings(velophon_decoder& decoder, bool keepChannels = false)
{
    DecoderInstance& instance = decoder.instance;
    setChannelSelection(instance, decoder.channelSelection);
    if (!keepChannels) decoder.channels = outputChannelCount(instance);
    // Every frame of the stream is fitted to these channels.
    instance.synthesis.outputChannels.count.store(decoder.channels, std::memory_order_relaxed);
    instance.synthesis.gapless.enabled.store(decoder.gapless ? 1 : 0, std::memory_order_relaxed);
    instance.synthesis.precise.enabled.store(decoder.precise ? 1 : 0, std::memory_order_relaxed);
    instance.synthesis.precise.format = decoder.format;
    setEqualiserGains(instance.synthesis.equaliser, decoder.equaliserGains);
}

// Output values of the decoded format as the type read.
template <typename Out>
void convertValues(SampleFormat from, const int32_t* pcm, int32_t first, int32_t count, Out* out);

template <>
void convertValues<int16_t>(SampleFormat from, const int32_t* pcm, int32_t first, int32_t count, int16_t* out)
{
    if (from == SampleFormat::S16) {
        std::memcpy(out, reinterpret_cast<const int16_t*>(pcm) + first,
                    sizeof(int16_t) * static_cast<size_t>(count));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        float scaled;
        if (from == SampleFormat::S24) {
            scaled = static_cast<float>(pcm[first + i]) / 256.0f;
        } else {
            float value;
            std::memcpy(&value, pcm + first + i, sizeof value);
            scaled = std::isnan(value) ? 0.0f : value * 32768.0f;
        }
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(scaled, -32768.0f, 32767.0f)));
    }
}

template <>
void convertValues<int32_t>(SampleFormat from, const int32_t* pcm, int32_t first, int32_t count, int32_t* out)
{
    if (from == SampleFormat::S24) {
        std::memcpy(out, pcm + first, sizeof(int32_t) * static_cast<size_t>(count));
        return;
    }
    if (from == SampleFormat::S16) {
        const auto* values = reinterpret_cast<const int16_t*>(pcm) + first;
        for (int32_t i = 0; i < count; ++i) out[i] = int32_t{values[i]} * 256;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, pcm + first + i, sizeof value);
        const float scaled = std::isnan(value) ? 0.0f : value * 8388608.0f;
        out[i] = static_cast<int32_t>(std::lrint(std::clamp(scaled, -8388608.0f, 8388607.0f)));
    }
}

template <>
void convertValues<float>(SampleFormat from, const int32_t* pcm, int32_t first, int32_t count, float* out)
{
    if (from == SampleFormat::F32) {
        std::memcpy(out, pcm + first, sizeof(float) * static_cast<size_t>(count));
        return;
    }
    if (from == SampleFormat::S16) {
        const auto* values = reinterpret_cast<const int16_t*>(pcm) + first;
        for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]) / 32768.0f;
        return;
    }
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(pcm[first + i]) / 8388608.0f;
}

// The synthesis output for the sample type of the first read.
SampleFormat formatFor(ReadType type, bool precise)
{
    if (!precise || type == ReadType::S16) return SampleFormat::S16;
    return type == ReadType::S24 ? SampleFormat::S24 : SampleFormat::F32;
}

// A seek's work, in the first read after it: the system layer moves to the
// frame holding the target with the frames before it that a continuous
// decode has passed through (the reservoir, the overlap, the synthesis
// history), and what comes out before the target is dropped.
int carryOutSeek(velophon_decoder& decoder, int64_t frame)
{
    DecoderInstance& instance = decoder.instance;
    decoder.pcmValues = decoder.pcmTaken = 0;
    decoder.framesToDrop = 0;
    decoder.ended = false;
    decoder.seekTrim = false;
    const int32_t frameSamples = samplesPerFrame(instance.decode.frame);
    const int64_t keepFrom = firstKeptSample(decoder);
    // The stream sample (full rate) the target is: at half rate output
    // sample k is the (k+1)-th odd stream sample from the first kept one.
    const int64_t target = decoder.halfRate ? (keepFrom | 1) + 2 * frame : keepFrom + frame;
    const int64_t reached = lombrix_stream_seek(decoder.stream, target);
    if (reached < 0) return VELOPHON_ERR_CANNOT_SEEK;
    const intptr_t preroll = lombrix_stream_request(decoder.stream, LOMBRIX_REQUEST_SEEK_PREROLL, 0);
    const int64_t from = reached - std::max<int64_t>(0, preroll) * frameSamples;
    beginDecoderStream(instance);
    applySettings(decoder, true);
    if (from <= 0) {
        // From the stream's start, with its Info frame: every sample up to
        // the target is decoded as in a continuous decode and dropped.
        if (lombrix_stream_seek(decoder.stream, 0) != 0) return VELOPHON_ERR_CANNOT_SEEK;
        beginDecoderStream(instance);
        startNewStream(instance);
        applySettings(decoder, true);
        decoder.framesToDrop = frame;
        return VELOPHON_OK;
    }
    if (instance.decode.frame.header.layer != 3) {
        // Layers I and II place every frame they decode.
        decoder.framesToDrop = decoder.halfRate ? (target - 1 - from) / 2 : target - from;
        return VELOPHON_OK;
    }
    // Layer III counts the stream's samples itself, also those of frames it
    // cannot place for lack of main data: its trimming drops what comes
    // before the target.
    GaplessTrim& trim = instance.synthesis.gapless;
    trim.firstFramePending = false;
    trim.positionKnown = true;
    trim.nextSample = from;
    trim.keepFrom = keepFrom;
    trim.keepUntil = std::numeric_limits<int64_t>::max();
    if (trimsEncoderSamples(decoder) && decoder.info.length >= 0) {
        trim.keepUntil = keepFrom + decoder.info.length - decoder.info.encoder_delay - decoder.info.padding;
    }
    trim.resumeFrom = target;
    trim.enabled.store(1, std::memory_order_relaxed);
    decoder.seekTrim = !trimsEncoderSamples(decoder);
    return VELOPHON_OK;
}

// Decodes the next frame into the handle's PCM. 1 when a frame was handled
// (its values may be none), 0 at the end, or a VELOPHON_ERR_* value.
int decodeNextFrame(velophon_decoder& decoder)
{
    DecoderInstance& instance = decoder.instance;
    if (decoder.input == HandleInput::Feed) {
        if (decoder.feed.starved()) return VELOPHON_ERR_FEED_GAP;
        if (!decoder.feed.ready(VELOPHON_FEED_GAP_LIMIT)) return VELOPHON_ERR_NEED_MORE;
    }
    if (endOfStreamSeen(instance.input.ring)) return 0;
    pointPcmCursor(instance, decoder.pcm);
    const int32_t handled = decoder.halfRate ? decodeFrameHalfRate(instance) : decodeFrameFullRate(instance);
    if (decoder.feed.starved()) return VELOPHON_ERR_FEED_GAP;
    if (decoder.readFailed) return VELOPHON_ERR_OPEN;
    int32_t values = instance.synthesis.cursor.valuesWritten;
    int32_t dropped = 0;
    if (decoder.framesToDrop > 0 && decoder.channels > 0) {
        const int64_t frames = std::min<int64_t>(decoder.framesToDrop, values / decoder.channels);
        decoder.framesToDrop -= frames;
        dropped = static_cast<int32_t>(frames) * decoder.channels;
    }
    if (decoder.seekTrim && instance.synthesis.gapless.nextSample >= instance.synthesis.gapless.resumeFrom) {
        instance.synthesis.gapless.enabled.store(0, std::memory_order_relaxed);
        decoder.seekTrim = false;
    }
    decoder.pcmValues = values;
    decoder.pcmTaken = dropped;
    if (handled != 0) return 1;
    // The values placed before the input ran dry are output, as in a fill.
    if (instance.input.sync.changedRate.load(std::memory_order_relaxed) != 0)
        return VELOPHON_ERR_RATE_CHANGED;
    return 0;
}

template <typename Out>
long readFrames(velophon_decoder& decoder, Out* out, size_t frames)
{
    size_t done = 0;
    while (done < frames) {
        if (decoder.pcmTaken < decoder.pcmValues) {
            const int32_t channels = decoder.channels;
            const size_t available = static_cast<size_t>((decoder.pcmValues - decoder.pcmTaken) / channels);
            const size_t taken = std::min(available, frames - done);
            const auto values = static_cast<int32_t>(taken) * channels;
            convertValues<Out>(decoder.format, decoder.pcm, decoder.pcmTaken, values, out + done * channels);
            decoder.pcmTaken += values;
            done += taken;
            continue;
        }
        if (decoder.ended || decoder.error != VELOPHON_OK) break;
        const int result = decodeNextFrame(decoder);
        if (result == 1) continue;
        if (result == 0) {
            decoder.ended = true;
        } else if (result != VELOPHON_ERR_NEED_MORE) {
            decoder.error = result;
        } else if (done == 0) {
            return result;
        }
        // What was decoded before an end or an error is delivered first.
        if (decoder.pcmTaken < decoder.pcmValues) continue;
        break;
    }
    decoder.position += static_cast<int64_t>(done);
    if (done == 0 && decoder.error != VELOPHON_OK) return decoder.error;
    return static_cast<long>(done);
}

}  // namespace

velophon_decoder* createDecoder(lombrix_stream* stream, int& error)
{
    auto* decoder = new (std::nothrow) velophon_decoder;
    error = VELOPHON_ERR_NO_MEMORY;
    if (decoder == nullptr) return nullptr;
    decoder->stream = stream;
    decoder->input = stream != nullptr ? HandleInput::Stream : HandleInput::Feed;
    if (stream != nullptr) lombrix_stream_get_info(stream, &decoder->info);
    error = VELOPHON_OK;
    DecoderInstance& instance = decoder->instance;
    bindByteSource(instance, ByteSource{decoder, readHandleBytes});
    beginDecoderStream(instance);
    // A new stream starts its synthesis from silence and from the bare sync pattern.
    startNewStream(instance);
    return decoder;
}

void destroyDecoder(velophon_decoder* decoder)
{
    if (decoder == nullptr) return;
    lombrix_stream_close(decoder->stream);
    delete decoder;
}

int probeDecoder(velophon_decoder& decoder)
{
    if (decoder.probed) return VELOPHON_OK;
    if (decoder.input == HandleInput::Feed) {
        if (decoder.feed.startsWithPack()) return VELOPHON_ERR_NOT_MPEG;
        if (!decoder.feed.ready(VELOPHON_FEED_GAP_LIMIT)) return VELOPHON_ERR_NEED_MORE;
    }
    DecoderInstance& instance = decoder.instance;
    probeFirstFrame(instance);
    if (decoder.feed.starved()) return VELOPHON_ERR_FEED_GAP;
    if (decoder.readFailed) return VELOPHON_ERR_OPEN;
    if (!instance.input.sync.learnt) return VELOPHON_ERR_NOT_MPEG;
    decoder.probed = true;
    applySettings(decoder);
    return VELOPHON_OK;
}

int fillFormat(velophon_decoder& decoder, velophon_format& format)
{
    const int probed = probeDecoder(decoder);
    if (probed != VELOPHON_OK) return probed;
    DecoderInstance& instance = decoder.instance;
    const FrameHeader& header = instance.decode.frame.header;
    if (!decoder.reading) {
        setChannelSelection(instance, decoder.channelSelection);
        decoder.channels = outputChannelCount(instance);
    }
    format.version = header.version;
    format.layer = header.layer;
    format.sample_rate = streamRateHz(header) / (decoder.halfRate ? 2 : 1);
    format.channels = decoder.channels;
    format.bit_rate = bitrateKbpsOf(header.version, header.layer, header.bitrateIndex);
    format.length = -1;
    const int64_t untrimmed = decoder.info.length;
    if (untrimmed >= 0) {
        const int64_t first = firstKeptSample(decoder);
        const int64_t end = trimsEncoderSamples(decoder)
                                ? first + untrimmed - decoder.info.encoder_delay - decoder.info.padding
                                : untrimmed;
        // At half rate the odd stream samples from the first kept one on.
        format.length = decoder.halfRate ? end / 2 - first / 2 : end - first;
        format.length = std::max<int64_t>(0, format.length);
    }
    return VELOPHON_OK;
}

long readDecoder(velophon_decoder& decoder, ReadType type, void* pcm, size_t frames)
{
    if (!decoder.reading) {
        decoder.reading = true;
        decoder.format = formatFor(type, decoder.precise);
        if (decoder.probed) applySettings(decoder);
    }
    if (decoder.error != VELOPHON_OK) return decoder.error;
    if (!decoder.probed) {
        const int probed = probeDecoder(decoder);
        if (probed == VELOPHON_ERR_NOT_MPEG && decoder.input == HandleInput::Feed && decoder.feed.ended() &&
            !decoder.feed.startsWithPack() && !decoder.feed.endedInsideTag()) {
            // A feed that ended without a frame is an empty stream (not one
            // whose leading tag claimed more bytes than came: NOT_MPEG).
            decoder.ended = true;
            return 0;
        }
        if (probed != VELOPHON_OK) {
            if (probed != VELOPHON_ERR_NEED_MORE) decoder.error = probed;
            return probed;
        }
    }
    if (decoder.pendingSeek >= 0) {
        const int64_t target = decoder.pendingSeek;
        decoder.pendingSeek = -1;
        const int sought = carryOutSeek(decoder, target);
        if (sought != VELOPHON_OK) {
            decoder.error = sought;
            return sought;
        }
        decoder.position = target;
    }
    if (frames == 0) return 0;
    switch (type) {
        case ReadType::S16:
            return readFrames(decoder, static_cast<int16_t*>(pcm), frames);
        case ReadType::S24:
            return readFrames(decoder, static_cast<int32_t*>(pcm), frames);
        case ReadType::F32:
            return readFrames(decoder, static_cast<float*>(pcm), frames);
    }
    return VELOPHON_ERR_BAD_ARGUMENT;
}

int seekDecoder(velophon_decoder& decoder, int64_t frame)
{
    if (decoder.input == HandleInput::Feed) return VELOPHON_ERR_CANNOT_SEEK;
    if (frame < 0) return VELOPHON_ERR_BAD_ARGUMENT;
    // A failed read or an earlier failed seek is not undone by a seek.
    if (decoder.error != VELOPHON_OK && decoder.error != VELOPHON_ERR_RATE_CHANGED) return decoder.error;
    decoder.error = VELOPHON_OK;
    decoder.pendingSeek = frame;
    decoder.position = frame;
    decoder.pcmValues = decoder.pcmTaken = 0;
    decoder.ended = false;
    return VELOPHON_OK;
}

}  // namespace velophon
