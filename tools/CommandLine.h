// CommandLine.h - ostrevel-host's commands and options, declared once: the declarations parse
// the command line and make the help (`ostrevel-host --help`, `run --help`, `inspect --help`),
// from which help2man makes the manual page.
#ifndef OSTREVEL_TOOLS_COMMANDLINE_H
#define OSTREVEL_TOOLS_COMMANDLINE_H

#include <string>
#include <vector>

#include "run/Records.h"

namespace host {

// The parsed command line: what was asked, and what carries it out.
struct CommandLine {
    std::string command;  // the command's name ("run", "inspect", "help", "--version")
    // Carries the command out and returns the exit code.
    int (*execute)(const CommandLine& line, const char* argv0) = nullptr;
    std::string help;          // for help: the text asked for
    bool helpIsError = false;  // no command at all: the help goes to standard error, exit 2
    RunOptions run;
    InspectOptions inspect;
};

// Parses the arguments after the program's name. Throws HostError with one line for a
// usage error: an unknown command or option, a missing or malformed value, options that do
// not go together.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMANDLINE_H
