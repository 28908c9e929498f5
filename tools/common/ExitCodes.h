// ExitCodes.h - how every ostrevel-host command ends: its exit codes and what each means (the
// help is made from the same table), the error that ends a command with one line naming its
// file or stream, and the stop request that ends it with the signal's code.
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

// What each exit code means, for each command, as the help says it after the code.
struct ExitCodeMeaning {
    int code;
    const char* run;
    const char* inspect;
};
inline constexpr ExitCodeMeaning EXIT_CODE_TABLE[] = {
    {EXIT_ALL_OUT, "when every message reached \"out\"", "for a valid body"},
    {EXIT_NOT_ALL_OUT, "when any went to \"failure\" or nowhere", "for an invalid one"},
    {EXIT_ERROR,
     "for a usage, input, output or loading error, or a disagreement between the plug-in and "
     "its rules",
     "for an error"},
};

// The help's sentence on the exit codes of `run` (or, `inspect`, of inspect), from the table.
inline std::string exitStatusHelp(bool inspect) {
    std::string text = "Exit status:";
    const std::size_t count = sizeof(EXIT_CODE_TABLE) / sizeof(EXIT_CODE_TABLE[0]);
    for (std::size_t at = 0; at < count; ++at) {
        const ExitCodeMeaning& row = EXIT_CODE_TABLE[at];
        text += at == 0 ? " " : ", ";
        text += std::to_string(row.code) + " " + (inspect ? row.inspect : row.run);
    }
    return text + ".";
}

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
