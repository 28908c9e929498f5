// OutputPaths.h - where `run --output DIR` writes what each terminal received: the paths of
// the whole batch, decided before the run, the output folder made ready, and each file written.
#ifndef OSTREVEL_TOOLS_OUTPUTPATHS_H
#define OSTREVEL_TOOLS_OUTPUTPATHS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Batch.h"
#include "BrokerSim.h"
#include "NodeNames.h"

namespace host {

// The terminals' folder names below DIR: the terminals' own names.
inline const std::string TERMINAL_OUT_FOLDER = brokersim::narrow(ostrevel::TERMINAL_OUT);
inline const std::string TERMINAL_FAILURE_FOLDER = brokersim::narrow(ostrevel::TERMINAL_FAILURE);

// Gives every entry its output path: its own path relative to the inputs' common folder, so
// that two inputs never share an output and each output tells its input. Standard input's
// output is "stdin". Throws HostError for an input given twice, and for an input whose output
// would take standard input's.
void nameOutputs(std::vector<Entry>& entries);

// Makes the output folder ready: refuses a folder that is not empty unless `force`, which
// first removes this tool's own out/ and failure/ folders from it. Throws HostError naming
// the folder and the reason.
void prepareOutputFolder(const std::string& folder, bool force);

// DIR/TERMINAL/OUTPUT-NAME for `entry`.
std::filesystem::path outputPath(const std::string& folder, const Entry& entry,
                                 const std::string& terminal);

// Writes `body` to a new file at `path`, making its folders first. Throws HostError naming the
// file or folder and the reason.
void writeOutput(const std::filesystem::path& path, const std::vector<std::uint8_t>& body);

}  // namespace host

#endif  // OSTREVEL_TOOLS_OUTPUTPATHS_H
