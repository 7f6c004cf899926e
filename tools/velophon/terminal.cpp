// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velophon::player {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free flag");

std::atomic<int> stopSignalCount{0};
std::atomic<bool> uninterruptibleCall{false};
constexpr int exitStatusOnStop = 130;  // as the player's exitInterrupted
std::atomic<bool> progressShown{false};

// The terminal as it was before key input took it; read by signal handlers.
termios savedTerminal;
std::atomic<bool> terminalTaken{false};

void restoreTerminalNow()
{
    if (terminalTaken.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

void takeTerminalNow()
{
    if (!terminalTaken.load()) return;
    termios raw = savedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void onStopSignal(int signal)
{
    if (uninterruptibleCall.load()) {
        // A library call that does not look at the stop flag: end now.
        restoreTerminalNow();
        _exit(exitStatusOnStop);
    }
    if (stopSignalCount.fetch_add(1) > 0 && signal == SIGINT) {
        // The second Ctrl-C: the user does not want to wait for a clean stop.
        restoreTerminalNow();
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

void installHandler(int signal, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restart interrupted calls, so the library's threads never see EINTR from us.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void onSuspend(int)
{
    int savedErrno = errno;
    restoreTerminalNow();
    installHandler(SIGTSTP, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);
    // Continued.
    installHandler(SIGTSTP, onSuspend);
    takeTerminalNow();
    errno = savedErrno;
}

void restoreAtExit()
{
    restoreTerminalNow();
}

}  // namespace

void installSignalHandlers()
{
    installHandler(SIGINT, onStopSignal);
    installHandler(SIGTERM, onStopSignal);
    installHandler(SIGHUP, onStopSignal);
}

UninterruptibleCall::UninterruptibleCall()
{
    uninterruptibleCall.store(true);
}

UninterruptibleCall::~UninterruptibleCall()
{
    uninterruptibleCall.store(false);
}

bool stopSignalled()
{
    return stopSignalCount.load() > 0;
}

KeyboardInput::KeyboardInput(bool wanted)
{
    if (!wanted || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        std::atexit(restoreAtExit);
        exitHookInstalled = true;
    }
    terminalTaken.store(true);
    takeTerminalNow();
    installHandler(SIGTSTP, onSuspend);
    active_ = true;
}

KeyboardInput::~KeyboardInput()
{
    if (!active_) return;
    installHandler(SIGTSTP, SIG_DFL);
    restoreTerminalNow();
    terminalTaken.store(false);
}

Key KeyboardInput::waitForKey(int timeoutMs)
{
    if (!active_) {
        // No keys: just let the time pass (the caller polls the library meanwhile).
        poll(nullptr, 0, timeoutMs);
        return Key::none;
    }
    // Keys typed quickly (or pasted) arrive in one read: take them one at a time.
    if (pending_.empty()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, timeoutMs) <= 0 || (input.revents & POLLIN) == 0) return Key::none;
        char bytes[64];
        ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) return Key::none;
        pending_.append(bytes, static_cast<size_t>(count));
    }
    return nextPendingKey();
}

Key KeyboardInput::nextPendingKey()
{
    // Arrow keys come as ESC [ C / ESC [ D (or ESC O C / D in application mode).
    if (pending_[0] == '\x1b') {
        size_t length = pending_.size() >= 3 && (pending_[1] == '[' || pending_[1] == 'O') ? 3 : 1;
        char final = length == 3 ? pending_[2] : '\0';
        pending_.erase(0, length);
        if (final == 'C') return Key::seekForward;
        if (final == 'D') return Key::seekBack;
        return Key::none;
    }
    char key = pending_[0];
    pending_.erase(0, 1);
    switch (key) {
        case ' ':
            return Key::pauseResume;
        case 'q':
        case 'Q':
            return Key::quit;
        case '1':
            return Key::left;
        case '2':
            return Key::right;
        case '3':
            return Key::mix;
        case '4':
            return Key::stereo;
        case 'n':
        case '>':
            return Key::next;
        case 'N':
        case '<':
            return Key::previous;
        default:
            return Key::none;
    }
}

bool progressVisible()
{
    return isatty(STDERR_FILENO) != 0;
}

int terminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void showProgressLine(const std::string& text)
{
    // Return to the line start and clear it, so a shorter line leaves nothing behind.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    progressShown.store(true);
}

void clearProgressLine()
{
    if (!progressShown.exchange(false)) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace velophon::player
