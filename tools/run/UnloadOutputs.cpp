// UnloadOutputs.cpp - the unload files a run of unload FILEs writes with --output, one per
// input file and terminal, each recorded in the output stage when it is closed.
#include "UnloadOutputs.h"

#include <utility>

namespace host {

void UnloadOutputs::add(OutputStage& stage, const std::string& relative,
                        const std::string& terminal, const Entry& entry,
                        const std::vector<std::uint8_t>& body) {
    const UnloadOrigin& origin = *entry.unload;
    if (origin.file != file_) {
        finish();
        file_ = origin.file;
    }
    stage_ = &stage;
    UnloadWriter* writer = nullptr;
    for (const Open& open : open_) {
        if (open.terminal == terminal) writer = open.writer.get();
    }
    if (writer == nullptr) {
        auto made = std::make_unique<UnloadWriter>(stage.place(relative), *origin.header);
        open_.push_back(Open{terminal, relative, std::move(made)});
        writer = open_.back().writer.get();
    }
    writer->add(origin.mqmdLines, origin.iihBytes, body);
}

void UnloadOutputs::finish() {
    std::vector<Open> closing;
    closing.swap(open_);
    for (Open& open : closing) {
        const FileDigest digest = open.writer->close();
        stage_->wrote(open.relative, digest);
    }
}

}  // namespace host
