// SPDX-License-Identifier: MIT
// The terminal while the player runs: signals that stop it, keys read one
// at a time without echo, and the progress line on standard error.
#pragma once

#include <string>

namespace velophon::player {

// SIGINT, SIGTERM and SIGHUP ask the player to stop (a second SIGINT ends it
// at once); Ctrl-Z puts the terminal back before suspending and takes it
// again on resume.
void installSignalHandlers();
bool stopSignalled();

// While one lives, a stop signal ends the process at once (exit status 130):
// around library calls that cannot look at the stop flag, such as opening a
// stream, which reads the whole file to index its frames.
class UninterruptibleCall {
public:
    UninterruptibleCall();
    ~UninterruptibleCall();
    UninterruptibleCall(const UninterruptibleCall&) = delete;
    UninterruptibleCall& operator=(const UninterruptibleCall&) = delete;
};

enum class Key { none, pauseResume, quit, seekBack, seekForward, left, right, mix, stereo, next, previous };

// Key-at-a-time input on standard input when it is a terminal: no echo, no
// line editing; signal keys (Ctrl-C, Ctrl-Z) keep working. The terminal is
// restored by the destructor, at exit and before a suspension.
class KeyboardInput {
public:
    // wanted false (standard input carries the stream): no keys, the terminal is left alone.
    explicit KeyboardInput(bool wanted);
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    bool active() const { return active_; }
    // Waits up to timeoutMs for a key; Key::none when none came. Without key
    // input it only waits.
    Key waitForKey(int timeoutMs);

private:
    Key nextPendingKey();

    bool active_ = false;
    std::string pending_;  // bytes read but not yet taken as keys
};

// The progress line: shown only when standard error is a terminal.
bool progressVisible();
int terminalColumns();
void showProgressLine(const std::string& text);
void clearProgressLine();

}  // namespace velophon::player
