#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velophon::player {

const char usageText[] =
    "usage: velophon play [options] FILE|-\n"
    "       velophon decode [options] FILE|- -o OUT\n"
    "       velophon info FILE\n"
    "       velophon bench [options] FILE\n"
    "       velophon --help | --version\n";

const char helpText[] =
    "velophon: play and convert MPEG-1 audio (Layers I, II and III)\n"
    "\n"
    "usage: velophon play [options] FILE|-\n"
    "       velophon decode [options] FILE|- -o OUT\n"
    "       velophon info FILE\n"
    "       velophon bench [options] FILE\n"
    "       velophon --help | --version\n"
    "\n"
    "commands:\n"
    "  play     play through the output device ('-' reads the stream from standard input)\n"
    "  decode   decode into a WAVE file without playing (-o - writes raw 16-bit PCM\n"
    "           to standard output)\n"
    "  info     print the stream's parameters, one 'key: value' a line\n"
    "  bench    measure the decode speed with the built-in benchmark\n"
    "\n"
    "options:\n"
    "  --output DEVICE         alsa[:NAME] | null | null:fast | wav:PATH (play, bench)\n"
    "  --channels CHOICE       stereo | left | right | mix\n"
    "  --half-rate             output at half the stream's sampling rate\n"
    "  --eq DB[,DB...]         gains in dB of subbands 0.. (missing ones 0 dB)\n"
    "  --echo UNITS            echo delay in frames, 0..8 (0 is off)\n"
    "  --frames-per-buffer N   frames decoded into each output buffer, 1..8\n"
    "  --volume PERCENT        output volume, 0..100 (play)\n"
    "  --quiet                 no progress display and no notices\n"
    "  -o OUT                  the output file of decode\n"
    "\n"
    "keys while playing (when standard input is a terminal):\n"
    "  space pause/resume   q quit   left/right seek 10 s back/forward\n"
    "  1 left   2 right   3 mix   4 stereo\n"
    "\n"
    "Without --output the device named by VELOPHON_OUTPUT is used, else the sound\n"
    "card, else the null device. Exit status: 0 done, 1 failed, 2 wrong usage,\n"
    "130 interrupted.\n";

namespace {

// Which options each command takes.
enum OptionBit : unsigned {
    takesDevice = 1u << 0,
    takesDecodeSettings = 1u << 1,  // channels, half rate, equaliser, echo, frames per buffer
    takesVolume = 1u << 2,
    takesQuiet = 1u << 3,
    takesOutputFile = 1u << 4,
};

unsigned optionsOf(Command command)
{
    switch (command) {
        case Command::play:
            return takesDevice | takesDecodeSettings | takesVolume | takesQuiet;
        case Command::decode:
            return takesDecodeSettings | takesQuiet | takesOutputFile;
        case Command::bench:
            return takesDevice | takesDecodeSettings | takesQuiet;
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

bool parseWhole(const std::string& text, long low, long high, int32_t& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool parseEqualiser(const std::string& text, std::vector<double>& db)
{
    db.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return false;
        errno = 0;
        char* end = nullptr;
        double value = std::strtod(item.c_str(), &end);
        // Beyond +-96 dB a 16-bit output is either silent or saturated throughout.
        if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < -96.0 || value > 96.0)
            return false;
        db.push_back(value);
        if (db.size() > 32) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool validDevice(const std::string& name)
{
    if (name == "alsa" || name == "null" || name == "null:fast") return true;
    if (name.rfind("alsa:", 0) == 0 && name.size() > 5) return true;
    if (name.rfind("wav:", 0) == 0 && name.size() > 4) return true;
    return false;
}

struct Parser {
    int argc;
    const char* const* argv;
    int next = 2;
    ParsedCommandLine result;

    bool fail(std::string message)
    {
        if (result.error.empty()) result.error = std::move(message);
        return false;
    }

    // The value of an option: after '=' in the same argument, else the next argument.
    bool valueOf(std::string_view option, const std::optional<std::string>& inline_, std::string& value)
    {
        if (inline_) {
            value = *inline_;
            return true;
        }
        if (next >= argc) return fail("option " + std::string(option) + " needs a value");
        value = argv[next++];
        return true;
    }

    bool allowed(std::string_view option, unsigned bit)
    {
        if (optionsOf(result.options.command) & bit) return true;
        return fail("option " + std::string(option) + " does not apply to " + nameOf(result.options.command));
    }

    bool option(const std::string& argument)
    {
        PlayerOptions& o = result.options;
        std::string name = argument;
        std::optional<std::string> inline_;
        if (size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            inline_ = argument.substr(equals + 1);
        }
        std::string value;
        if (name == "--output") {
            if (!allowed(name, takesDevice) || !valueOf(name, inline_, value)) return false;
            if (!validDevice(value))
                return fail("unknown output device '" + value + "' (alsa[:NAME], null, null:fast, wav:PATH)");
            o.device = value;
        } else if (name == "--channels") {
            if (!allowed(name, takesDecodeSettings) || !valueOf(name, inline_, value)) return false;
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
        } else if (name == "--half-rate") {
            if (inline_) return fail("option --half-rate takes no value");
            if (!allowed(name, takesDecodeSettings)) return false;
            o.halfRate = true;
        } else if (name == "--eq") {
            if (!allowed(name, takesDecodeSettings) || !valueOf(name, inline_, value)) return false;
            if (!parseEqualiser(value, o.equaliserDb)) {
                return fail("--eq takes up to 32 gains in dB from -96 to 96, separated by commas, not '" +
                            value + "'");
            }
        } else if (name == "--echo") {
            int32_t units = 0;
            if (!allowed(name, takesDecodeSettings) || !valueOf(name, inline_, value)) return false;
            if (!parseWhole(value, 0, 8, units))
                return fail("--echo takes a whole number from 0 to 8, not '" + value + "'");
            o.echoUnits = units;
        } else if (name == "--frames-per-buffer") {
            int32_t frames = 0;
            if (!allowed(name, takesDecodeSettings) || !valueOf(name, inline_, value)) return false;
            if (!parseWhole(value, 1, 8, frames)) {
                return fail("--frames-per-buffer takes a whole number from 1 to 8, not '" + value + "'");
            }
            o.framesPerBuffer = frames;
        } else if (name == "--volume") {
            int32_t percent = 0;
            if (!allowed(name, takesVolume) || !valueOf(name, inline_, value)) return false;
            if (!parseWhole(value, 0, 100, percent))
                return fail("--volume takes a percentage from 0 to 100, not '" + value + "'");
            o.volumePercent = percent;
        } else if (name == "--quiet" || name == "-q") {
            if (inline_) return fail("option --quiet takes no value");
            if (!allowed(name, takesQuiet)) return false;
            o.quiet = true;
        } else if (name == "-o" || name == "--out") {
            if (!allowed(name, takesOutputFile) || !valueOf(name, inline_, value)) return false;
            if (value.empty()) return fail("-o needs a file name, or '-' for standard output");
            o.output = value;
        } else {
            return fail("unknown option '" + argument + "'");
        }
        return true;
    }

    void run()
    {
        PlayerOptions& o = result.options;
        if (argc < 2) {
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
        if (first == "play")
            o.command = Command::play;
        else if (first == "decode")
            o.command = Command::decode;
        else if (first == "info")
            o.command = Command::info;
        else if (first == "bench")
            o.command = Command::bench;
        else if (first.rfind("-", 0) == 0) {
            fail("unknown option '" + first + "'");
            return;
        } else {
            fail("unknown command '" + first + "'");
            return;
        }

        // Help anywhere before "--" wins over whatever else is wrong with the line.
        for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                o.command = Command::help;
                return;
            }
        }
        std::vector<std::string> positional;
        bool optionsEnded = false;
        while (next < argc) {
            std::string argument = argv[next++];
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
                if (!option(argument)) return;
            } else {
                positional.push_back(argument);
            }
        }
        if (positional.empty()) {
            fail(std::string(nameOf(o.command)) + " needs a FILE" +
                 (o.command == Command::info || o.command == Command::bench ? "" : " (or '-')"));
            return;
        }
        if (positional.size() > 1) {
            fail("unexpected argument '" + positional[1] + "'");
            return;
        }
        o.input = positional[0];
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
    Parser parser{argc, argv, 2, {}};
    parser.run();
    return std::move(parser.result);
}

void equaliserFactors(const std::vector<double>& db, float (&factors)[32])
{
    for (size_t band = 0; band < 32; ++band) {
        double gain = band < db.size() ? db[band] : 0.0;
        // 0 dB must be exactly 1.0: the library skips only bands whose gain is exactly 1.0.
        factors[band] = gain == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, gain / 20.0));
    }
}

}  // namespace velophon::player
