// CommandOptions.h - what each command of ostrevel-host was asked to do: the options as the
// command line gives them to the commands.
#ifndef OSTREVEL_TOOLS_COMMANDOPTIONS_H
#define OSTREVEL_TOOLS_COMMANDOPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files/InputFiles.h"
#include "run/PluginLoader.h"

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

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMANDOPTIONS_H
