// Commands.h - ostrevel-host's commands, one file each, each returning its exit code, and the
// parsed command line that names one.
#ifndef OSTREVEL_TOOLS_COMMANDS_H
#define OSTREVEL_TOOLS_COMMANDS_H

#include <string>

#include "run/CommandOptions.h"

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

// `run`: sends the batch through a node of the plug-in and reports each message.
int runCommand(const RunOptions& options, const char* argv0);

// `inspect`: lists the IMS segments of a framed body.
int inspectCommand(const InspectOptions& options);

// `--version`: this program's version and the plug-in's it would load.
int versionCommand(const char* argv0);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMANDS_H
