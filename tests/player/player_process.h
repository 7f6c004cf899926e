// SPDX-License-Identifier: MIT
// Running the built player as a child process: arguments, standard input
// and environment in; exit status, standard output and standard error out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velophon::test {

struct PlayerRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// VELOPHON_PLAYER when set, else the player built beside the tests.
std::string playerPath();

// Runs the player to its end. `input` is written to its standard input,
// which is then closed; `environment` is added to (or replaces entries of) ours.
PlayerRun runPlayer(const std::vector<std::string>& arguments, const std::string& input = "",
                    const Environment& environment = {});

// The player reading a pipe the test writes at its own pace, as from a slow
// source: standard input stays open until finish().
class PipedPlayer {
public:
    explicit PipedPlayer(const std::vector<std::string>& arguments, const Environment& environment = {});
    ~PipedPlayer();

    void write(const std::string& bytes);
    // Reads standard output until it holds at least `bytes` bytes; false when it ended first.
    bool waitForOutput(size_t bytes);
    // Reads standard error until it holds `text`; false when it ended first.
    bool waitForError(const std::string& text);
    void signal(int number);
    // Closes standard input, reads both outputs to their end and waits for the player.
    PlayerRun finish();

private:
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    PlayerRun run_;
};

// The player on a pseudo-terminal (standard input, output and error), for keys and the progress display.
class TerminalPlayer {
public:
    TerminalPlayer(const std::vector<std::string>& arguments, const Environment& environment = {});
    ~TerminalPlayer();

    // Reads the screen output until it contains `text` (`times` times); false when the player ended first.
    bool waitForOutput(const std::string& text, size_t times = 1);
    void type(const std::string& keys);
    void signal(int number);
    // Waits for the end; the exit status as in PlayerRun.
    int wait();
    const std::string& output() const { return output_; }
    // The pseudo-terminal's local modes now (ECHO, ICANON...), as the player left them.
    unsigned localModes() const;

private:
    bool readSome();

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    int pid_ = -1;
    int status_ = -1;
    std::string output_;
};

}  // namespace velophon::test
