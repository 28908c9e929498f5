// ExitCodes.h - how every ostrevel-host command ends: its exit codes, decided here and nowhere
// else, and the error that ends a command with one line naming its file or stream.
#ifndef OSTREVEL_TOOLS_COMMON_EXITCODES_H
#define OSTREVEL_TOOLS_COMMON_EXITCODES_H

#include <cstddef>
#include <stdexcept>
#include <string>

namespace host {

// The program's name, at the head of every error and warning line.
inline constexpr char TOOL_NAME[] = "ostrevel-host";

inline constexpr int EXIT_ALL_OUT = 0;      // run: every message reached "out"; inspect: valid
inline constexpr int EXIT_NOT_ALL_OUT = 1;  // run: some went to "failure" or nowhere;
                                            // inspect: invalid
inline constexpr int EXIT_ERROR = 2;        // a usage, input, output or loading error, or a
                                            // disagreement between the plug-in and its rules

// A problem that ends the command: reported as one line naming its file or stream and the
// reason, exit code EXIT_ERROR.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stop request (SIGINT, SIGTERM, SIGHUP) that ends the command once it has unwound: reported
// as one line ("interrupted", and what became of the output folder), exit code 128 + the
// signal's number, as a shell reports a program its signal ended.
class Interrupted : public HostError {
public:
    explicit Interrupted(int signal, const std::string& what = "interrupted")
        : HostError(what), signal_(signal) {}
    [[nodiscard]] int signal() const { return signal_; }
    [[nodiscard]] int exitCode() const { return SIGNAL_EXIT_BASE + signal_; }

private:
    static constexpr int SIGNAL_EXIT_BASE = 128;
    int signal_;
};

// The exit code of a run of `messages` messages, `toOut` of which reached "out", in which
// the plug-in and its rules disagreed on `disagreements`.
inline int runExitCode(std::size_t messages, std::size_t toOut, std::size_t disagreements) {
    if (disagreements > 0) return EXIT_ERROR;
    return toOut == messages ? EXIT_ALL_OUT : EXIT_NOT_ALL_OUT;
}

// The exit code of `inspect` for a body whose framing is valid or not.
inline int inspectExitCode(bool valid) {
    return valid ? EXIT_ALL_OUT : EXIT_NOT_ALL_OUT;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_EXITCODES_H
