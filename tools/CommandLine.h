// CommandLine.h - ostrevel-host's commands and options, declared once: the declarations parse
// the command line and make the help (`ostrevel-host --help`, `run --help`, `inspect --help`),
// from which help2man makes the manual page.
#ifndef OSTREVEL_TOOLS_COMMANDLINE_H
#define OSTREVEL_TOOLS_COMMANDLINE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CheckedIo.h"
#include "PluginLoader.h"

namespace host {

// What `run` was asked to do.
struct RunOptions {
    Attributes attributes;  // in the order given
    std::optional<std::string> plugin;
    std::optional<std::string> mqmdFormat;
    std::optional<std::string> iihFormat;
    std::optional<std::string> manifest;
    std::optional<std::string> output;
    bool force = false;
    bool json = false;
    bool unload = false;  // every FILE is a queue unload file
    int jobs = 1;
    std::size_t maxInput = DEFAULT_MAX_INPUT_BYTES;
    std::vector<std::string> files;
};

// What `inspect` was asked to do.
struct InspectOptions {
    bool fullHex = false;
    bool unload = false;  // FILE is a queue unload file
    std::size_t maxInput = DEFAULT_MAX_INPUT_BYTES;
    std::string file;
};

// The parsed command line: what was asked, and what carries it out.
struct CommandLine {
    std::string command;  // the command's name ("run", "inspect", "help"), or "--version"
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
