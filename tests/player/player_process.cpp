// SPDX-License-Identifier: MIT
#include "player_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Starts the player with fork and execve and connects it to a test in one of three ways: runPlayer
// feeds and drains pipes until the player ends, PipedPlayer leaves the pipes open between calls,
// and TerminalPlayer puts a pseudo-terminal in their place. All three build their arguments with
// ExecArguments before forking and turn the wait status into a number with decodeStatus. The two
// classes gather output as the test asks for it, and their destructors kill and reap a player that
// was not waited for.
extern char** environ;

namespace velophon::test {

namespace {

std::vector<std::string> mergedEnvironment(const Environment& changes)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        // The "=" is part of the match, so a change to HOME leaves an entry such as HOMEDIR=x
        // alone. Dropping the old entry before the new one is appended avoids two entries of one
        // name.
        for (const auto& [name, value] : changes) replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced) merged.push_back(text);
    }
    for (const auto& [name, value] : changes) merged.push_back(name + "=" + value);
    return merged;
}

// argv and envp for execve, built before fork: the child only calls async-signal-safe functions.
struct ExecArguments {
    // These strings own the text that argv and envp point into, so they must stay unchanged and
    // alive until execve.
    std::vector<std::string> argumentText, environmentText;
    std::vector<char*> argv, envp;

    ExecArguments(const std::vector<std::string>& arguments, const Environment& environment)
        : environmentText(mergedEnvironment(environment))
    {
        argumentText.push_back(playerPath());
        argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
        // Pointers are taken only once the vector is complete: a later push_back could reallocate
        // it and move the characters of short strings.
        for (auto& text : argumentText) argv.push_back(text.data());
        argv.push_back(nullptr);
        for (auto& text : environmentText) envp.push_back(text.data());
        envp.push_back(nullptr);
    }
};

// An exit with 1 gives 1 and an end by SIGINT (2) gives 130, the same number as a player that
// catches the signal and exits with 130 itself.
int decodeStatus(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

std::string playerPath()
{
    const char* path = std::getenv("VELOPHON_PLAYER");
    // A variable that is set but empty counts as unset.
    return path && *path ? std::string(path) : std::string(VELOPHON_PLAYER_PATH);
}

PlayerRun runPlayer(const std::vector<std::string>& arguments, const std::string& input,
                    const Environment& environment)
{
    ExecArguments exec(arguments, environment);
    int in[2], out[2], err[2];
    // O_CLOEXEC closes the child's original pipe ends at execve, while the dup2 copies stay open.
    // Otherwise the player would hold the write end of its own standard input and never see it
    // end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        // Reached only when execve fails. _exit skips exit handlers and leaves the stdio buffers
        // copied from the test unflushed.
        _exit(127);
    }
    // The child's ends must be closed here: as long as the test held a write end, reading that
    // output would never reach its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A player that stops reading must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    PlayerRun run;
    size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    char buffer[65536];
    // Input and both outputs share one loop because a player blocked on a full output pipe stops
    // reading its input. The loop ends with the outputs, whether or not all input was taken.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // poll reports hang-ups and errors unasked, so any event leads to a read or write,
            // whose result then shows the end.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                ssize_t n =
                    write(inFd, input.data() + written, std::min<size_t>(input.size() - written, 65536));
                if (n > 0) written += static_cast<size_t>(n);
                // A failed write means the player no longer reads: the rest of the input is
                // dropped without an error and its output is still collected.
                if (n < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == outFd ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    int raw = 0;
    // Waiting comes after draining, as a player stuck on a full pipe would never exit.
    waitpid(pid, &raw, 0);
    run.status = decodeStatus(raw);
    return run;
}

PipedPlayer::PipedPlayer(const std::vector<std::string>& arguments, const Environment& environment)
{
    ExecArguments exec(arguments, environment);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

PipedPlayer::~PipedPlayer()
{
    // finish() sets pid_ to -1, so a finished player is not signalled again.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        finish();
    }
}

// Blocks while the pipe is full and reads no output meanwhile. If the player has gone, the
// remaining bytes are dropped silently.
void PipedPlayer::write(const std::string& bytes)
{
    size_t written = 0;
    while (in_ >= 0 && written < bytes.size()) {
        ssize_t n = ::write(in_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
}

// Counts everything read since the start, not just new bytes, so asking twice for the same amount
// returns at once the second time. The bytes stay in run_ for finish().
bool PipedPlayer::waitForOutput(size_t bytes)
{
    char buffer[65536];
    while (run_.out.size() < bytes && out_ >= 0) {
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        run_.out.append(buffer, static_cast<size_t>(n));
    }
    return run_.out.size() >= bytes;
}

bool PipedPlayer::waitForError(const std::string& text)
{
    char buffer[4096];
    // Searching all the text gathered so far also finds a match split over two reads.
    while (run_.err.find(text) == std::string::npos && err_ >= 0) {
        ssize_t n = read(err_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        run_.err.append(buffer, static_cast<size_t>(n));
    }
    return run_.err.find(text) != std::string::npos;
}

void PipedPlayer::signal(int number)
{
    kill(pid_, number);
}

PlayerRun PipedPlayer::finish()
{
    // A second call returns the stored result.
    if (pid_ <= 0) return run_;
    // Closed before draining: a player that reads to the end of its input would otherwise never
    // end, nor would the loop below.
    if (in_ >= 0) close(in_);
    in_ = -1;
    char buffer[65536];
    while (out_ >= 0 || err_ >= 0) {
        pollfd fds[2];
        int count = 0;
        if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
        if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == out_ ? run_.out : run_.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                (fds[i].fd == out_ ? out_ : err_) = -1;
            }
        }
    }
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    run_.status = decodeStatus(raw);
    pid_ = -1;
    return run_;
}

TerminalPlayer::TerminalPlayer(const std::vector<std::string>& arguments, const Environment& environment)
{
    ExecArguments exec(arguments, environment);
    // A fixed size keeps the display independent of the terminal the tests run in.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader can take a controlling terminal, so setsid must come before
        // TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        dup2(slave_, STDERR_FILENO);
        close(master_);
        // Skipped if the terminal's own descriptor is already 0, 1 or 2, since closing it would
        // take away a standard stream.
        if (slave_ > STDERR_FILENO) close(slave_);
        execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    // Only the child holds the terminal side, so reads here end when the player has ended.
    slaveName_ = ptsname(master_);
    close(slave_);
    slave_ = -1;
}

TerminalPlayer::~TerminalPlayer()
{
    // status_ stays negative until wait() has reaped the player; after that its process number may
    // belong to another process.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        wait();
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool TerminalPlayer::readSome()
{
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    // On Linux, reading the master side fails with EIO once the terminal side is closed
    // everywhere, so an error counts as the end just like 0.
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

bool TerminalPlayer::waitForOutput(const std::string& text, size_t times)
{
    auto count = [&] {
        size_t found = 0;
        // Advancing by one counts overlapping matches, and output from before the call counts too.
        for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1))
            ++found;
        return found;
    };
    while (count() < times) {
        if (!readSome()) return false;
    }
    return true;
}

void TerminalPlayer::type(const std::string& keys)
{
    ssize_t n = write(master_, keys.data(), keys.size());
    (void)n;
}

void TerminalPlayer::signal(int number)
{
    kill(pid_, number);
}

int TerminalPlayer::wait()
{
    // Output is not read here, so what is left can still be fetched by waitForOutput() afterwards.
    if (status_ >= 0) return status_;
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = decodeStatus(raw);
    return status_;
}

unsigned TerminalPlayer::localModes() const
{
    termios modes{};
    // Reopening by name works after the player has ended because master_ is still open. O_NOCTTY
    // keeps this terminal from becoming the test's own controlling terminal.
    int fd = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    tcgetattr(fd, &modes);
    close(fd);
    return static_cast<unsigned>(modes.c_lflag);
}

}  // namespace velophon::test
