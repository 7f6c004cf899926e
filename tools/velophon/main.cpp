// SPDX-License-Identifier: MIT
// velophon: command-line player and converter for MPEG-1 audio.
#include <cstdio>

#include "commands.h"
#include "messages.h"
#include "options.h"
#include "terminal.h"

using namespace velophon::player;

// Turns the command line into one call of a command's run function and passes that function's
// status back as the exit status. A nonempty parsed.error is what marks a refused line; with no
// arguments at all, only the short usage text appears. Help, version and the device listing return
// before the signal handlers are installed and the verb is set. Both must be in place before the
// other four commands run, because messages written while they work draw on the verb.
int main(int argc, char** argv)
{
    ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        if (argc < 2) {
            std::fputs(usageText, stderr);
            return exitUsage;
        }
        std::fprintf(stderr, "velophon: %s (see velophon --help)\n", parsed.error.c_str());
        return exitUsage;
    }
    const PlayerOptions& options = parsed.options;
    switch (options.command) {
        case Command::help:
            std::fputs(helpText, stdout);
            return exitSuccess;
        case Command::version:
            std::printf("velophon %s\n", VELOPHON_VERSION);
            return exitSuccess;
        case Command::listDevices:
            return runListDevices();
        default:
            break;
    }
    installSignalHandlers();
    setCommandVerb(options.command == Command::decode  ? "decode"
                   : options.command == Command::info  ? "read"
                   : options.command == Command::bench ? "benchmark"
                                                       : "play");
    switch (options.command) {
        case Command::play:
            return runPlay(options);
        case Command::decode:
            return runDecode(options);
        case Command::info:
            return runInfo(options);
        case Command::bench:
            return runBench(options);
        default:
            return exitUsage;
    }
}
