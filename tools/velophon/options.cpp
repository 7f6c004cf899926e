// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "play_list.h"

namespace velophon::player {

// Turns the argument array into a ParsedCommandLine and holds the texts and number parsers that go
// with it. The first argument settles the command, getopt_long then splits the rest into options
// and operands, and each option is checked against the command and its value before it is stored.
// A failure at any stage leaves a message in result.error, and an empty message means the line was
// accepted. One table drives the scan, the check of which command takes what, and the names used
// in messages. The command has to be known before options are applied, since that check depends on
// it.
const char usageText[] =
    "usage: velophon [play] [options] FILE|DIRECTORY|PLAYLIST... | -\n"
    "       velophon decode [options] FILE|- -o OUT\n"
    "       velophon info FILE\n"
    "       velophon bench [options] FILE\n"
    "       velophon --list-devices | --help | --version\n";

// Nothing ties this text to optionTable or to the limits tested in Parser::apply, so a changed
// option or range has to be changed here as well. It is printed with std::fputs, so a '%' would
// need no doubling.
const char helpText[] =
    "velophon: play and convert MPEG-1 audio (Layers I, II and III)\n"
    "\n"
    "usage: velophon [play] [options] FILE|DIRECTORY|PLAYLIST... | -\n"
    "       velophon decode [options] FILE|- -o OUT\n"
    "       velophon info FILE\n"
    "       velophon bench [options] FILE\n"
    "       velophon --list-devices | --help | --version\n"
    "\n"
    "commands:\n"
    "  play     play through the output device, file after file: directories give their\n"
    "           audio files in name order, .m3u/.m3u8 playlists their entries ('-' reads\n"
    "           the stream from standard input); 'velophon FILE...' is play\n"
    "  decode   decode into a WAVE file without playing (-o - writes raw PCM\n"
    "           in the output format to standard output)\n"
    "  info     print the stream's parameters, one 'key: value' a line\n"
    "  bench    measure the decode speed with the built-in benchmark\n"
    "\n"
    "options:\n"
    "  --output DEVICE         alsa[:NAME] | null | null:fast | wav:PATH (play, bench)\n"
    "  --channels CHOICE       stereo | left | right | mix\n"
    "  --half-rate             output at half the stream's sampling rate\n"
    "  --precise               the precise float synthesis (full accuracy) instead of\n"
    "                          the 16-bit fixed-point one\n"
    "  --format s16|s24|f32    output samples: 16-bit, 24-bit or 32-bit float (play,\n"
    "                          decode; 24-bit and float go through the precise synthesis)\n"
    "  --no-gapless            keep the encoder's delay and padding (by default a stream\n"
    "                          whose encoder tag gives them decodes to exactly the\n"
    "                          encoded samples)\n"
    "  --eq DB[,DB...]         gains in dB of subbands 0.. (missing ones 0 dB)\n"
    "  --gain DB               output gain in dB, -96..96 (loud passages clip)\n"
    "  --replaygain MODE       track | album: the ReplayGain the file's tags give, added\n"
    "                          to --gain (album falls back to track)\n"
    "  --echo UNITS            echo delay in frames, 0..8 (0 is off)\n"
    "  --frames-per-buffer N   frames decoded into each output buffer, 1..8\n"
    "  --volume PERCENT        output volume, 0..100 (play)\n"
    "  --start TIME            begin at TIME: seconds, or m:ss (play, decode)\n"
    "  --length TIME           output at most TIME of each stream (play, decode)\n"
    "  --shuffle               play the list in a random order (play)\n"
    "  --loop N                play the list N times, 0 for ever (play)\n"
    "  -o OUT                  the output file of decode\n"
    "  -q, --quiet             no progress display and no notices\n"
    "  -v, --verbose           more detail: the stream's parameters and every damage notice\n"
    "  --list-devices          list the output devices (ALSA's PCMs and the player's own)\n"
    "  -h, --help              this text\n"
    "  -V, --version           the player's version\n"
    "\n"
    "A long option takes its value as the next argument or after '='; short\n"
    "options may be bundled ('-qo OUT'); '--' ends the options.\n"
    "\n"
    "keys while playing (when standard input is a terminal):\n"
    "  space pause/resume   q quit   left/right seek 10 s back/forward\n"
    "  n or > next file   N or < previous file\n"
    "  1 left   2 right   3 mix   4 stereo\n"
    "\n"
    "Without --output the device named by VELOPHON_OUTPUT is used, else the sound\n"
    "card, else the null device. Exit status: 0 done, 1 failed, 2 wrong usage,\n"
    "130 interrupted. play exits 1 when any of its files failed.\n";

namespace {

// Which options each command takes.
enum OptionBit : unsigned {
    // Each value is a single bit, so a command's set and an option's set can be compared with one
    // '&'. An option that some, but not all, commands of a group take needs its own bit: --format
    // is separate from takesDecodeSettings because bench takes the latter and not the former.
    takesDevice = 1u << 0,
    takesDecodeSettings = 1u << 1,  // channels, half rate, gapless, equaliser, echo, frames per buffer
    takesVolume = 1u << 2,
    takesQuiet = 1u << 3,
    takesOutputFile = 1u << 4,
    takesVerbose = 1u << 5,
    takesPlayList = 1u << 6,      // shuffle, loop
    takesPosition = 1u << 7,      // start, length
    takesSampleFormat = 1u << 8,  // --format: play and decode
};

unsigned optionsOf(Command command)
{
    switch (command) {
        case Command::play:
            return takesDevice | takesDecodeSettings | takesVolume | takesQuiet | takesVerbose |
                   takesPlayList | takesPosition | takesSampleFormat;
        case Command::decode:
            return takesDecodeSettings | takesQuiet | takesVerbose | takesOutputFile | takesPosition |
                   takesSampleFormat;
        // Of the groups above, info takes only --verbose, so "info --quiet x" is refused with a
        // message rather than ignored.
        case Command::info:
            return takesVerbose;
        case Command::bench:
            return takesDevice | takesDecodeSettings | takesQuiet | takesVerbose;
        // An empty set refuses even the entries marked ~0u. Parser::parseArguments therefore stops
        // as soon as an option has changed the command to help or version.
        default:
            return 0;
    }
}

const char* nameOf(Command command)
{
    switch (command) {
        case Command::play:
            return "play";
        case Command::decode:
            return "decode";
        case Command::info:
            return "info";
        case Command::bench:
            return "bench";
        default:
            return "velophon";
    }
}

// Reads a decimal number that must fill the whole text and lie in low..high; value is left
// untouched on failure. The bounds must fit in 32 bits, as the range test is all that protects the
// cast at the end.
bool parseWhole(const std::string& text, long low, long high, int32_t& value)
{
    // strtol would turn an empty text into 0 with end at the terminator, and "--volume=" would
    // then pass as volume 0.
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// Splits the text at commas into gains, one a subband: "3,-2,0" gives {3, -2, 0}. The vector is
// cleared first, so a repeated --eq replaces the earlier list instead of extending it. On failure
// it may hold the gains read so far.
bool parseEqualiser(const std::string& text, std::vector<double>& db)
{
    db.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty item, as in "3,,2" or after the last comma of "3,", is an error and does not
        // stand for 0 dB. strtod alone would let it through as 0.
        if (item.empty()) return false;
        errno = 0;
        char* end = nullptr;
        // strtod also accepts "nan" and "inf". A NaN compares false with both limits, so only the
        // isfinite test below refuses it.
        double value = std::strtod(item.c_str(), &end);
        // Beyond +-96 dB a 16-bit output is either silent or saturated throughout.
        if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < -96.0 || value > 96.0)
            return false;
        db.push_back(value);
        // The test follows the push, so 32 gains pass and the 33rd is refused. That is the number
        // of factors equaliserFactors fills.
        if (db.size() > 32) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// A first argument that is no command but a file, directory or playlist to play.
bool namesSomethingToPlay(const std::string& argument)
{
    struct stat info {};
    // The name tests matter when stat fails: a mistyped "sogn.mp3" can then still count as
    // something to play, instead of being called an unknown command.
    return stat(argument.c_str(), &info) == 0 || isAudioFileName(argument) || isPlaylistName(argument);
}

// Checks only the form of the name, not whether the device exists or the path can be written.
bool validDevice(const std::string& name)
{
    if (name == "alsa" || name == "null" || name == "null:fast") return true;
    // rfind with position 0 looks only at the start, so this is a prefix test. The size test
    // refuses a bare "alsa:" with no name after it; "wav:" is handled the same way.
    if (name.rfind("alsa:", 0) == 0 && name.size() > 5) return true;
    if (name.rfind("wav:", 0) == 0 && name.size() > 4) return true;
    return false;
}

// Codes of the options without a short form, beyond every character code.
enum LongOnly : int {
    // The codes count up from here to 271 for optReplayGain. They share one number space with the
    // letters 'q', 'v', 'o', 'h' and 'V', and entryOf returns the first match, so two equal codes
    // would hide the later entry. Their order carries no meaning.
    optDevice = 256,
    optChannels,
    optHalfRate,
    optEqualiser,
    optEcho,
    optFramesPerBuffer,
    optVolume,
    optNoGapless,
    optPrecise,
    optShuffle,
    optLoop,
    optStart,
    optLength,
    optGain,
    optFormat,
    optReplayGain,
};

// Every option: its long name, its code (the letter of its short form where it
// has one), whether it takes a value and which commands take it.
struct OptionEntry {
    // Parser::parseArguments hands this pointer to getopt_long as it is, so it must outlive the
    // scan; string literals do.
    const char* name;
    int code;
    int hasValue;  // no_argument or required_argument
    // A set of OptionBit values. The entry is accepted when it shares at least one bit with
    // optionsOf(command), and ~0u shares one with every command that has options.
    unsigned appliesTo;
};

// A new option needs a row here and a case in Parser::apply, which otherwise answers "unknown
// option"; a short form also needs its letter in shortOptions. Since getopt_long accepts unique
// abbreviations, a new name can make an existing abbreviation ambiguous. An exact name wins:
// "--out" is the output file, while "--outp" means "--output".
constexpr OptionEntry optionTable[] = {
    {"output", optDevice, required_argument, takesDevice},
    {"channels", optChannels, required_argument, takesDecodeSettings},
    {"half-rate", optHalfRate, no_argument, takesDecodeSettings},
    {"no-gapless", optNoGapless, no_argument, takesDecodeSettings},
    {"precise", optPrecise, no_argument, takesDecodeSettings},
    {"format", optFormat, required_argument, takesSampleFormat},
    {"eq", optEqualiser, required_argument, takesDecodeSettings},
    {"echo", optEcho, required_argument, takesDecodeSettings},
    {"frames-per-buffer", optFramesPerBuffer, required_argument, takesDecodeSettings},
    {"volume", optVolume, required_argument, takesVolume},
    {"shuffle", optShuffle, no_argument, takesPlayList},
    {"loop", optLoop, required_argument, takesPlayList},
    {"start", optStart, required_argument, takesPosition},
    {"gain", optGain, required_argument, takesDecodeSettings},
    {"replaygain", optReplayGain, required_argument, takesDecodeSettings},
    {"length", optLength, required_argument, takesPosition},
    {"quiet", 'q', no_argument, takesQuiet},
    {"verbose", 'v', no_argument, takesVerbose},
    {"out", 'o', required_argument, takesOutputFile},
    {"help", 'h', no_argument, ~0u},
    {"version", 'V', no_argument, ~0u},
};

// Short forms; the leading ':' makes a missing value its own answer.
constexpr char shortOptions[] = ":o:qvhV";

// The pointer refers to the static table and stays valid. Null means that no entry has the code,
// which includes 0, the value getopt_long leaves in optopt for an unknown long option.
const OptionEntry* entryOf(int code)
{
    for (const OptionEntry& entry : optionTable)
        if (entry.code == code) return &entry;
    return nullptr;
}

// How messages name an option: "-o" for the output file (its usual form), else "--name".
std::string displayName(const OptionEntry& entry)
{
    if (entry.code == 'o') return "-o";
    return std::string("--") + entry.name;
}

// State of one parse. argv is borrowed and must stay valid until run returns; what ends up in
// result is copied into strings.
struct Parser {
    int argc;
    const char* const* argv;
    ParsedCommandLine result;
    int firstArgument = 2;  // where the options and operands begin: after the command

    // Keeps the first message and drops later ones, so the user sees the cause and not what
    // followed from it. It returns false in every case, which lets the callers below write "return
    // fail(...)".
    bool fail(std::string message)
    {
        if (result.error.empty()) result.error = std::move(message);
        return false;
    }

    // Stores one option in the result, after checking that the command takes it and that the value
    // is valid. An option given twice is simply applied twice, so the last value stands.
    bool apply(const OptionEntry& entry, const std::string& value)
    {
        PlayerOptions& o = result.options;
        if (!(optionsOf(o.command) & entry.appliesTo)) {
            return fail("option " + displayName(entry) + " does not apply to " + nameOf(o.command));
        }
        switch (entry.code) {
            case optDevice:
                if (!validDevice(value))
                    return fail("unknown output device '" + value +
                                "' (alsa[:NAME], null, null:fast, wav:PATH)");
                o.device = value;
                break;
            case optChannels:
                if (value == "stereo")
                    o.channels = 2;
                else if (value == "left")
                    o.channels = 0;
                else if (value == "right")
                    o.channels = 1;
                else if (value == "mix")
                    o.channels = 3;
                else
                    return fail("--channels takes stereo, left, right or mix, not '" + value + "'");
                break;
            case optHalfRate:
                o.halfRate = true;
                break;
            case optNoGapless:
                o.gapless = false;
                break;
            case optPrecise:
                o.precise = true;
                break;
            // The number alone carries the format: there is no 32-bit integer choice, so 32 means
            // float.
            case optFormat:
                if (value == "s16")
                    o.sampleBits = 16;
                else if (value == "s24")
                    o.sampleBits = 24;
                else if (value == "f32")
                    o.sampleBits = 32;
                else
                    return fail("--format takes s16, s24 or f32, not '" + value + "'");
                break;
            case optEqualiser:
                if (!parseEqualiser(value, o.equaliserDb)) {
                    return fail("--eq takes up to 32 gains in dB from -96 to 96, separated by commas, not '" +
                                value + "'");
                }
                break;
            case optEcho: {
                int32_t units = 0;
                if (!parseWhole(value, 0, 8, units))
                    return fail("--echo takes a whole number from 0 to 8, not '" + value + "'");
                o.echoUnits = units;
                break;
            }
            case optFramesPerBuffer: {
                int32_t frames = 0;
                if (!parseWhole(value, 1, 8, frames))
                    return fail("--frames-per-buffer takes a whole number from 1 to 8, not '" + value + "'");
                o.framesPerBuffer = frames;
                break;
            }
            case optVolume: {
                int32_t percent = 0;
                if (!parseWhole(value, 0, 100, percent))
                    return fail("--volume takes a percentage from 0 to 100, not '" + value + "'");
                o.volumePercent = percent;
                break;
            }
            case optGain: {
                // Using the equaliser's parser gives --gain the same number syntax and limits. It
                // goes into a local list so that o.equaliserDb stays as it is, and a list such as
                // "3,4" is refused by its size.
                std::vector<double> gain;
                if (!parseEqualiser(value, gain) || gain.size() != 1)
                    return fail("--gain takes a gain in dB from -96 to 96, not '" + value + "'");
                o.gainDb = gain[0];
                break;
            }
            case optReplayGain:
                if (value == "track")
                    o.replayGain = PlayerOptions::ReplayGain::track;
                else if (value == "album")
                    o.replayGain = PlayerOptions::ReplayGain::album;
                else
                    return fail("--replaygain takes track or album, not '" + value + "'");
                break;
            case optShuffle:
                o.shuffle = true;
                break;
            case optLoop:
                // parseWhole may write straight into o.loops, because it stores nothing unless the
                // value is accepted.
                if (!parseWhole(value, 0, 1000000, o.loops))
                    return fail("--loop takes a whole number of times, 0 for ever, not '" + value + "'");
                break;
            case optStart:
            // Both options share the syntax of parseTime; entry.code chooses the name in the
            // message and the field that receives the milliseconds.
            case optLength: {
                int64_t ms = 0;
                if (!parseTime(value, ms)) {
                    return fail(displayName(entry) + " takes a time in seconds or as m:ss, not '" + value +
                                "'");
                }
                (entry.code == optStart ? o.startMs : o.lengthMs) = ms;
                break;
            }
            case 'q':
                o.quiet = true;
                break;
            case 'v':
                o.verbose = true;
                break;
            case 'o':
                // An empty name is refused here, so that run can take an empty o.output to mean
                // that -o was not given.
                if (value.empty()) return fail("-o needs a file name, or '-' for standard output");
                o.output = value;
                break;
            case 'h':
                o.command = Command::help;
                break;
            case 'V':
                o.command = Command::version;
                break;
            default:
                return fail("unknown option");
        }
        return true;
    }

    // The options and operands after the command, through getopt_long: long
    // options with "=value" or the next argument, unique abbreviations, bundled
    // short options ("-qv", "-ofile"), and "--" ending the options. Operands
    // may come before, between and after options.
    bool parseArguments(std::vector<std::string>& operands)
    {
        std::vector<option> longOptions;
        for (const OptionEntry& entry : optionTable)
            longOptions.push_back({entry.name, entry.hasValue, nullptr, entry.code});
        // getopt_long has no count for this array and stops at the all-zero entry.
        longOptions.push_back({nullptr, 0, nullptr, 0});

        // getopt_long reorders the argument array it scans: give it a copy
        // whose first entry (the command) stands where the program name would.
        std::vector<std::string> storage(argv + firstArgument - 1, argv + argc);
        std::vector<char*> arguments;
        // These pointers lead into the strings of storage, which must not grow or go away while
        // the scan runs. optarg points there too.
        for (std::string& argument : storage) arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        const int count = argc - firstArgument + 1;

        opterr = 0;  // the player words its own messages
        optind = 0;  // a full restart of the scan, should it ever run twice
        for (;;) {
            int longIndex = -1;
            const int code =
                getopt_long(count, arguments.data(), shortOptions, longOptions.data(), &longIndex);
            if (code == -1) break;
            const char* offending = arguments[optind - 1];
            // With ':', optopt holds the code of the option that lacks its value, for long and
            // short forms alike, so the table can supply its usual name.
            if (code == ':') {
                const OptionEntry* entry = entryOf(optopt);
                return fail("option " + (entry ? displayName(*entry) : std::string(offending)) +
                            " needs a value");
            }
            if (code == '?') {
                const OptionEntry* entry = entryOf(optopt);
                // A known option that takes no value was given one, as in "--quiet=3": optopt then
                // holds its code, here 'q', and the argument starts with two dashes.
                if (optopt != 0 && entry && entry->hasValue == no_argument && offending[1] == '-')
                    return fail("option --" + std::string(entry->name) + " takes no value");
                if (optopt != 0 && !(offending[0] == '-' && offending[1] == '-'))
                    return fail("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
                std::string text = offending;
                // Cuts off a value, so "--nosuch=3" is reported as "--nosuch". Without '=' find
                // returns npos and the whole text stays.
                return fail("unknown option '" + text.substr(0, text.find('=')) + "'");
            }
            const OptionEntry* entry = entryOf(code);
            if (!entry) return fail("unknown option '" + std::string(offending) + "'");
            // optarg is null for an option without a value, and a std::string must not be built
            // from a null pointer.
            if (!apply(*entry, optarg ? optarg : "")) return false;
            // Ends the scan at once: optionsOf gives no bits for these two commands, so in "play
            // -V -q" the -q would be refused and turn the version request into an error.
            if (result.options.command == Command::help || result.options.command == Command::version)
                return true;
        }
        // After the scan the operands stand from optind on. They are copied, because storage is
        // destroyed on return.
        for (int i = optind; i < count; ++i) operands.emplace_back(arguments[i]);
        return true;
    }

    // Settles the command, applies the options, then checks the operands against the command.
    // Returning early without a message is a success, as for help and version.
    void run()
    {
        PlayerOptions& o = result.options;
        if (argc < 2) {
            // With argc below 2, main prints usageText instead of this message; it still has to be
            // set, since a nonempty error is what marks the failure.
            fail("no command given");
            return;
        }
        std::string first = argv[1];
        if (first == "--help" || first == "-h" || first == "help") {
            o.command = Command::help;
            return;
        }
        if (first == "--version" || first == "-V") {
            o.command = Command::version;
            return;
        }
        // This is no entry of optionTable, so it is recognised only as the first argument, and
        // nothing may follow it.
        if (first == "--list-devices") {
            o.command = Command::listDevices;
            if (argc > 2) fail("unexpected argument '" + std::string(argv[2]) + "'");
            return;
        }
        // Command words are compared before files are looked for. A file called "info" has to be
        // given as "play info" or "./info".
        if (first == "play")
            o.command = Command::play;
        else if (first == "decode")
            o.command = Command::decode;
        else if (first == "info")
            o.command = Command::info;
        else if (first == "bench")
            o.command = Command::bench;
        else if (first.rfind("-", 0) == 0 || namesSomethingToPlay(first)) {
            // "velophon FILE..." and "velophon --option... FILE...": play.
            o.command = Command::play;
            // There is no command word, so scanning starts at the first argument. The entry before
            // it, argv[0], then fills the place of the program name in parseArguments.
            firstArgument = 1;
        } else {
            fail("unknown command '" + first + "'");
            return;
        }

        // Help anywhere before "--" wins over whatever else is wrong with the line.
        for (int i = firstArgument; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            // Only the exact spellings are matched here. A bundled "-qh" or a shortened "--hel" is
            // left to parseArguments, where an earlier wrong option is reported first.
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                o.command = Command::help;
                return;
            }
        }
        std::vector<std::string> positional;
        if (!parseArguments(positional)) return;
        if (o.command == Command::help || o.command == Command::version) return;
        if (positional.empty()) {
            fail(std::string(nameOf(o.command)) + " needs a FILE" +
                 (o.command == Command::info || o.command == Command::bench ? "" : " (or '-')"));
            return;
        }
        if (positional.size() > 1 && o.command != Command::play) {
            fail("unexpected argument '" + positional[1] + "'");
            return;
        }
        o.input = positional[0];
        o.inputs = positional;
        // Commands other than play have already been limited to one operand, so this concerns play
        // lists: "a.mp3 -" and "- -" are both refused.
        if (std::count(positional.begin(), positional.end(), "-") > 0 && positional.size() > 1) {
            fail("standard input ('-') can only be played alone");
            return;
        }
        if (o.input == "-" && (o.command == Command::info || o.command == Command::bench)) {
            fail(std::string(nameOf(o.command)) + " needs a file; it cannot read standard input");
            return;
        }
        if (o.command == Command::decode && o.output.empty())
            fail("decode needs -o OUT (a WAVE file, or '-' for raw PCM)");
    }
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    Parser parser{argc, argv, {}};
    parser.run();
    // result is a member of a local object, so a plain return would copy it; the move hands over
    // its strings and vectors.
    return std::move(parser.result);
}

// Reads seconds, m:ss or h:mm:ss into milliseconds and leaves ms untouched on failure. The first
// field may be any size, so "90" and "90:00" are valid, while "1:90" is not.
bool parseTime(const std::string& text, int64_t& ms)
{
    // Up to three fields separated by ':', the last with an optional fraction.
    double total = 0.0;
    size_t start = 0;
    int fields = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        const std::string field =
            text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (field.empty() || ++fields > 3) return false;
        const bool last = colon == std::string::npos;
        // The character test refuses signs, exponents and "inf", which strtod would accept. It
        // allows several points in the last field; for "1.2.3" strtod stops at the second one, and
        // the end test refuses it.
        if (field.find_first_not_of(last ? "0123456789." : "0123456789") != std::string::npos) return false;
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
        // Minutes and seconds after the first field stay below 60.
        if (fields > 1 && value >= 60.0) return false;
        // Each further field moves the earlier ones up by a factor of 60. "1:02:03.5" goes 1, 62,
        // 3723.5 and ends as 3723500 ms.
        total = total * 60.0 + value;
        if (last) break;
        start = colon + 1;
    }
    // Limits the time to 1e9 seconds, so that the product with 1000 stays far inside the range of
    // int64_t.
    if (total > 1e9) return false;
    ms = static_cast<int64_t>(std::llround(total * 1000.0));
    return true;
}

// Converts gains in dB to the 32 linear factors. All 32 are written, whatever the length of db,
// and entries beyond 32 are ignored.
void equaliserFactors(const std::vector<double>& db, double overallDb, float (&factors)[32])
{
    for (size_t band = 0; band < 32; ++band) {
        // Bands past the end of db get overallDb alone. With db {6} and overallDb -6, band 0 sums
        // to 0 dB and becomes exactly 1.0, while the other bands get -6 dB, about 0.501.
        double gain = (band < db.size() ? db[band] : 0.0) + overallDb;
        // 0 dB must be exactly 1.0: the library skips only bands whose gain is exactly 1.0.
        factors[band] = gain == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, gain / 20.0));
    }
}

}  // namespace velophon::player
