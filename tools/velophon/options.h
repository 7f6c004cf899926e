// SPDX-License-Identifier: MIT
// The player's command line: which command, which stream, which settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velophon::player {

enum class Command { play, decode, info, bench, help, version, listDevices };

struct PlayerOptions {
    Command command = Command::help;
    std::string input;                  // a path, or "-" for standard input (the first of inputs)
    std::vector<std::string> inputs;    // play: every file, directory or playlist given
    std::string output;                 // decode: the WAVE file, or "-" for raw PCM on standard output
    std::optional<std::string> device;  // --output: the VELOPHON_OUTPUT value to use
    int32_t channels = 2;               // SelectChannels code: 0 left, 1 right, 2 stereo, 3 mix
    bool halfRate = false;
    std::vector<double> equaliserDb;  // gains of subbands 0.., missing ones 0 dB
    double gainDb = 0.0;              // --gain: added to every subband's gain
    enum class ReplayGain { off, track, album } replayGain = ReplayGain::off;  // --replaygain
    std::optional<int32_t> echoUnits;                                          // 0..8
    std::optional<int32_t> framesPerBuffer;                                    // 1..8
    std::optional<int32_t> volumePercent;                                      // 0..100
    bool shuffle = false;             // play: the list in a random order
    int32_t loops = 1;                // play: times through the list, 0 for ever
    std::optional<int64_t> startMs;   // play, decode: where the output begins
    std::optional<int64_t> lengthMs;  // play, decode: how much is output
    bool quiet = false;
    bool verbose = false;     // -v: the stream's parameters and every notice
    bool gapless = true;      // --no-gapless: keep the encoder's delay and padding
    bool precise = false;     // --precise: the float synthesis (implied by a 24-bit or float format)
    int32_t sampleBits = 16;  // --format: 16 (s16), 24 (s24) or 32 (f32, float)
};

struct ParsedCommandLine {
    PlayerOptions options;
    std::string error;  // empty when the command line is valid
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// A time as the options take it: seconds ("90", "12.5") or minutes and
// seconds ("1:30", "1:02:03.5"); false for anything else.
bool parseTime(const std::string& text, int64_t& ms);

// Subband gains as factors: 10^(dB/20) of each band's gain plus overallDb,
// exactly 1.0 where that is 0 dB (every missing band without an overall gain).
void equaliserFactors(const std::vector<double>& db, double overallDb, float (&factors)[32]);

// The text of --help; the usage lines alone for a wrong command line.
extern const char helpText[];
extern const char usageText[];

}  // namespace velophon::player
