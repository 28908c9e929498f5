// Batch.h - the messages of a run: from the FILEs with the Formats given on the command line,
// from a manifest that gives each message its own, or from queue unload files, whose messages
// come with their MQMD, their MQIIH and their data. A manifest or an unload file is read as the
// run goes, so that a batch of any length costs no memory.
#ifndef OSTREVEL_TOOLS_RUN_BATCH_H
#define OSTREVEL_TOOLS_RUN_BATCH_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "Records.h"
#include "files/InputFiles.h"
#include "files/LineReader.h"
#include "replay/FormatField.h"
#include "replay/Mqiih.h"
#include "replay/UnloadReader.h"

namespace host {

// The message the simulated broker holds for `entry` with `body`: its MQMD Format, an MQIIH
// with its Format when the entry has one, and the body. The one description of a message that
// both the node and the reasons are given.
brokersim::MessageLayout brokerMessage(const Entry& entry, std::vector<std::uint8_t> body);

// The batch `options` name, in order, one message at a time.
class BatchSource {
public:
    // Opens the manifest, if any. Throws HostError naming it when it cannot be read.
    explicit BatchSource(const RunOptions& options);

    // The next message, or nothing at the end of the batch. A manifest's body paths are
    // relative to its folder, and "-" is standard input, at most once. Throws HostError naming
    // the manifest and line for a malformed line, and for a manifest that names no message.
    std::optional<Entry> next();
    // Gives `entry` back: the next call of next() returns it again.
    void putBack(Entry entry);
    // Starts again from the first message. A manifest that cannot be read twice (standard
    // input, a pipe) is kept in memory from its first reading for this. Unload files read
    // again must be as they were when first read whole: one that changed is refused, and no
    // more of it is read than was checked.
    void rewind();

    // Checks every unload FILE whole, as the run will read it again, building nothing of its
    // messages beyond what decides a refusal; returns the number of messages. Throws
    // HostError as next() would for the first bad file.
    std::size_t checkUnloads();

    // The first unload FILE that can be read only once (standard input, a pipe, a device), or
    // nothing when every one is a regular file, which can be checked whole and read again.
    [[nodiscard]] std::optional<std::string> unloadReadOnlyOnce() const;

private:
    std::optional<Entry> fromManifest();
    std::optional<Entry> fromUnload();

    const RunOptions& options_;
    std::unique_ptr<LineReader> manifest_;
    std::string folder_;  // the manifest's folder, for relative body paths
    bool keepForRewind_ = false;
    std::vector<Entry> kept_;
    bool replaying_ = false;
    std::size_t nextIndex_ = 0;
    bool standardInputUsed_ = false;
    std::optional<Entry> putBack_;
    // --unload: the file being read, its place among the FILEs, and its header.
    std::unique_ptr<UnloadReader> unload_;
    std::size_t unloadFile_ = 0;
    std::shared_ptr<std::vector<std::string>> unloadHeader_;
    std::vector<std::optional<FileState>> checked_;  // each unload file as first read whole
    bool rewound_ = false;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_BATCH_H
