// CommandLine.h - ostrevel-host's command line read: the command table, the parsing of the
// options that OptionTable declares (with `--` and no option given twice), and the help made
// from the same declarations (`ostrevel-host --help`, `run --help`, `inspect --help`), from
// which help2man makes the manual page.
#ifndef OSTREVEL_TOOLS_COMMANDLINE_H
#define OSTREVEL_TOOLS_COMMANDLINE_H

#include <string>
#include <vector>

#include "Commands.h"

namespace host {

// Parses the arguments after the program's name. Throws HostError with one line for a
// usage error: an unknown command or option, a missing or malformed value, options that do
// not go together.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMANDLINE_H
