// SPDX-License-Identifier: MIT
// One stream in the library, from opening (a file, or standard input fed to
// an attached stream) through the settings and the preparation to closing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "lombrix.h"
#include "options.h"

namespace velophon::player {

// What the current frame header says, read through the exports.
struct StreamParameters {
    int32_t version = 0;  // 1, 2 or 25 (MPEG-2.5)
    int32_t layer = 0;    // 1..3
    int32_t sampleRateHz = 0;
    int32_t mode = 0;         // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t channels = 0;     // of the stream: 1 or 2
    int32_t bitRateKbps = 0;  // 0 for free format
};

const char* layerName(int32_t layer);      // "I", "II", "III"
const char* versionName(int32_t version);  // "MPEG-1", "MPEG-2", "MPEG-2.5"
const char* modeName(int32_t mode);        // "stereo", "joint stereo", ...

// Sets VELOPHON_OUTPUT before the library touches a device: --output when
// given, else the environment's choice, else the null device when this
// machine has no sound card (with a notice unless quiet).
void chooseOutputDevice(const PlayerOptions& options);
// decode and info never play: they use the unpaced null device whatever is chosen.
void useSilentDevice();

// "cannot open the output device 'NAME'", with the reason when the library knows it.
std::string deviceOpenFailure(const std::string& deviceName);

class StreamSession;
// "NAME: Layer III, 44100 Hz, joint stereo, 128 kbit/s" for the prepared stream.
std::string describeStream(const StreamSession& session);

class StreamSession {
public:
    StreamSession() = default;
    ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Opens the file, or attaches a stream fed from standard input for "-" or
    // from the path when it is not a regular file (a FIFO, a device).
    // Reports the failure and returns false.
    bool open(const std::string& input);
    // Channels, rate mode, frames per buffer, echo and equaliser, before prepare().
    void applySettings(const PlayerOptions& options);
    // Probes the first frame and sets up the output format. For playback
    // (deviceName given, named in the message) a device must be able to play;
    // decoding into a file needs none, so without a deviceName a failed device
    // check does not matter: the format and the decoder are set up before it.
    bool prepare(const char* deviceName);
    void close();
    // The library's input went on from this stream into the file `input`
    // (queued with command 38): the session stands for that file from now on.
    void followWith(const std::string& input) { input_ = input; }

    // The stream comes from standard input, which then cannot carry keys.
    bool fedFromStandardInput() const { return standardInput_; }
    // The stream is fed to the library as it arrives (standard input, a FIFO, a device).
    bool fed() const { return fed_; }
    // The 32 subband gains of --eq, --gain and --replaygain that applySettings
    // set, NULL when there are none.
    const float* equaliserGains() const { return hasGains_ ? gains_ : nullptr; }
    // The file's text tags, NULL for a fed stream.
    const LombrixTags* tags() const;
    // The ReplayGain in dB that --replaygain asks for and the tags give, else 0.
    double replayGainDb(const PlayerOptions& options) const;
    // "artist – title" (or what of them the tags give), empty without either.
    std::string tagLine() const;
    // The stream is the audio of a system stream.
    bool systemStream() const;
    // The file's name as messages give it: 'NAME', or standard input.
    std::string displayName() const { return input_ == "-" ? "standard input" : "'" + input_ + "'"; }
    const StreamParameters& parameters() const { return parameters_; }
    // Output format after prepare(): what one second of output takes in bytes.
    int32_t outputBytesPerSecond() const;
    int32_t outputChannels() const;
    int32_t outputRate() const;
    // Samples of one channel in one frame of the stream: 384 for Layer I, 576
    // for Layer III at the lower rates, else 1152.
    int32_t samplesPerFrame() const
    {
        if (parameters_.layer == 1) return 384;
        return parameters_.layer == 3 && parameters_.version != 1 ? 576 : 1152;
    }
    int32_t channelSelection() const { return channels_; }
    void setChannelSelection(int32_t code) { channels_ = code; }
    bool halfRate() const { return halfRate_; }

    // The stream's duration in milliseconds, -1 when unknown (a fed stream until its end).
    // The time the output lasts: with gapless on and the encoder's tag
    // sound, that of the encoded samples alone.
    int64_t durationMs() const;
    // The time of all the stream's audio frames, trimmed or not.
    int64_t streamDurationMs() const;
    bool canSeek() const;
    // Moves the stream to the frame holding timeMs; the position reached in
    // milliseconds, or -1 when the stream cannot seek. Output must be halted.
    int64_t seekTo(int64_t timeMs) const;

    // After decoding: when the stream held frames the decoder does not decode
    // (and skipped), says so in one line: an error when nothing was decoded
    // (exitFailure), else a notice unless quiet. status otherwise.
    // skipped: the frames a decoder handle skipped, -1 for the library's count.
    int reportSkippedFrames(bool decodedAny, bool quiet, int status, int64_t skipped = -1) const;
    // After decoding: when the stream changed its sampling rate inside (the
    // library stops there), says so in one line and gives exitFailure;
    // status otherwise.
    // changedRate: the rate a decoder handle stopped at, -1 for the library's.
    int reportRateChange(int status, int64_t changedRate = -1) const;

    // The bit rate of the frame being decoded: it may change from frame to frame.
    void refreshBitRate();

private:
    void readParameters();
    bool attachInput(int fd, bool standardInput);
    void feedInput();

    std::string input_;
    bool open_ = false;
    bool fed_ = false;
    bool standardInput_ = false;
    int inputFd_ = -1;
    int32_t channels_ = 2;
    bool halfRate_ = false;
    bool gapless_ = true;
    int32_t sampleBits_ = 16;
    bool hasGains_ = false;
    float gains_[32] = {};
    StreamParameters parameters_;
    std::thread feeder_;
    std::atomic<bool> stopFeeding_{false};
};

}  // namespace velophon::player
