// SPDX-License-Identifier: MIT
// What the player tells the user: errors and notices on standard error.
#pragma once

namespace velophon::player {

// Exit statuses of the player.
enum ExitStatus : int {
    exitSuccess = 0,
    exitFailure = 1,
    exitUsage = 2,
    exitInterrupted = 130,  // 128 + SIGINT, as shells report an interrupted command
};

// The verb of the command that runs, for messages: "play", "decode",
// "read" (info), "benchmark" (bench).
void setCommandVerb(const char* verb);
const char* commandVerb();

// One line "velophon: ..." on standard error. Returns exitFailure, so that
// a command can `return reportError(...)`.
[[gnu::format(printf, 1, 2)]] int reportError(const char* format, ...);

// A notice in the same form; the caller leaves it out under --quiet.
[[gnu::format(printf, 1, 2)]] void reportNotice(const char* format, ...);

}  // namespace velophon::player
