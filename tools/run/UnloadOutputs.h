// UnloadOutputs.h - the unload files a run of unload FILEs writes with --output: one per
// input file and terminal, written through the output stage.
#ifndef OSTREVEL_TOOLS_RUN_UNLOADOUTPUTS_H
#define OSTREVEL_TOOLS_RUN_UNLOADOUTPUTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RunTypes.h"
#include "files/OutputStage.h"
#include "unload/UnloadWriter.h"

namespace host {

// The unload files a run writes with --output into its stage: one per input file and
// terminal, each made when its first message arrives and closed, and recorded in the stage,
// when the run moves to the next input file.
class UnloadOutputs {
public:
    // Adds the message of `entry` that reached `terminal`, with the body it received, to the
    // file at `relative` (below DIR) in `stage`. Throws HostError naming the file on any failure.
    void add(OutputStage& stage, const std::string& relative, const std::string& terminal,
             const Entry& entry, const std::vector<std::uint8_t>& body);
    // Closes every open file, checked, and records it in the stage.
    void finish();

private:
    struct Open {
        std::string terminal;
        std::string relative;
        std::unique_ptr<UnloadWriter> writer;
    };
    std::size_t file_ = 0;
    OutputStage* stage_ = nullptr;
    std::vector<Open> open_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_UNLOADOUTPUTS_H
