// OutputPaths.h - where `run --output DIR` writes what each terminal received. Every output
// path of the batch is decided, and checked, before anything is removed or written: inputs
// are told apart by the file itself, no input or manifest is DIR/out, DIR/failure,
// DIR/report.html or the marker, or lies inside them or a staging folder a stopped run left (by
// any spelling: the files' identities are compared), and no output path clashes with another
// (as a file or as a folder).
#ifndef OSTREVEL_TOOLS_RUN_OUTPUTPATHS_H
#define OSTREVEL_TOOLS_RUN_OUTPUTPATHS_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Batch.h"
#include "BrokerSim.h"
#include "common/TerminalNames.h"
#include "platform/Files.h"

namespace host {

// The terminals' folders below DIR bear the terminals' own names (TerminalNames.h).

// Decides the output paths of a batch, one message at a time, keeping only what the checks
// need: each input's resolved path and identity.
//
// An input's output path is its resolved path (symlinks followed) relative to the inputs'
// common folder, so that two inputs never share an output and each output tells its input.
// Paths are compared as the system compares them (platform::sameName: on Windows whatever
// their case, a drive by its letter), and a folder spelled two ways is written as first
// spelled. Inputs that share no folder (two drives, or shares) keep their volume as the first
// part: C/..., D/..., or SERVER/SHARE/....
// The same file given again gets its path with "#N" added, N its occurrence (2, 3, ...).
// Standard input's output is STDIN_OUTPUT_NAME.
class OutputPlanner {
public:
    // `folder` is DIR; `manifest`, when given, is checked as an input is.
    OutputPlanner(const std::string& folder, const std::optional<std::string>& manifest);

    // Adds the batch's next message. Throws HostError for an input that cannot be found, and
    // for one that is DIR/out, DIR/failure, DIR/report.html or the marker, or lies inside them
    // or a staging folder in DIR.
    void add(const Entry& entry);
    // The output paths of the whole batch, in order. Throws HostError when two of them clash.
    std::vector<std::string> finish();

private:
    void checkOutsideOutputFolders(const std::filesystem::path& path,
                                   const std::string& name) const;

    std::vector<std::pair<std::filesystem::path, platform::FileIdentity>>
        replaced_;  // what --force replaces in DIR
    std::vector<std::pair<std::filesystem::path, platform::FileIdentity>>
        stagingFolders_;                               // staging folders stopped runs left
    std::vector<std::vector<std::string>> parts_;      // none for standard input
    std::vector<unsigned> occurrence_;                 // 1 for a file's first
    std::map<platform::FileIdentity, unsigned> seen_;  // a file given again
};

// Gives `entry` its output name from `names`, the batch's output paths as OutputPlanner::finish
// decided them (none without --output: the entry keeps none).
void nameOutput(Entry& entry, const std::vector<std::string>& names);

// DIR/TERMINAL/OUTPUT-NAME for `entry`.
std::filesystem::path outputPath(const std::string& folder, const Entry& entry,
                                 const std::string& terminal);
// TERMINAL/OUTPUT-NAME for `entry`: its output's path below DIR, '/' between the parts.
std::string outputBelow(const Entry& entry, const std::string& terminal);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_OUTPUTPATHS_H
