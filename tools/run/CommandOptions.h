// CommandOptions.h - what a command was asked to do, as the command line gives it: the options
// of `run` and of `inspect`. Apart from the run's other types, so that the command line's parser
// needs nothing of the broker, the unload format or the batch.
#ifndef OSTREVEL_TOOLS_RUN_COMMANDOPTIONS_H
#define OSTREVEL_TOOLS_RUN_COMMANDOPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/InputFiles.h"

namespace host {

// The node's attributes as given on the command line, in the order they are set.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// What `run` was asked to do.
struct RunOptions {
    Attributes attributes;  // in the order given
    std::optional<std::string> plugin;
    std::optional<std::string> mqmdFormat;
    std::optional<std::string> iihFormat;
    std::optional<std::string> manifest;
    std::optional<std::string> output;
    bool force = false;
    bool report = false;  // with --output: the page DIR/report.html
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

#endif  // OSTREVEL_TOOLS_RUN_COMMANDOPTIONS_H
