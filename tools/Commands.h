// Commands.h - ostrevel-host's commands, one file each; each returns its exit code.
#ifndef OSTREVEL_TOOLS_COMMANDS_H
#define OSTREVEL_TOOLS_COMMANDS_H

#include "run/Records.h"

namespace host {

// `run`: sends the batch through a node of the plug-in and reports each message.
int runCommand(const RunOptions& options, const char* argv0);

// `inspect`: lists the IMS segments of a framed body.
int inspectCommand(const InspectOptions& options);

// `--version`: this program's version and the plug-in's it would load.
int versionCommand(const char* argv0);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMANDS_H
