// Batch.h - the messages of a run, whole: from the FILEs with the Formats given on the command
// line, from a manifest that gives each message its own, or from queue unload files, whose
// messages come with their MQMD, their MQIIH and their data; each message's body read when it
// is taken. A manifest or an unload file is read as the run goes, so that a batch of any length
// costs no memory.
#ifndef OSTREVEL_TOOLS_RUN_BATCH_H
#define OSTREVEL_TOOLS_RUN_BATCH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MessageSource.h"
#include "RunTypes.h"

namespace host {

class UnloadSource;

// The batch `options` name, in order, one message at a time.
class BatchSource {
public:
    // Opens the manifest, if any. Throws HostError naming it when it cannot be read.
    explicit BatchSource(const RunOptions& options);
    ~BatchSource();
    BatchSource(const BatchSource&) = delete;
    BatchSource& operator=(const BatchSource&) = delete;
    BatchSource(BatchSource&&) = delete;
    BatchSource& operator=(BatchSource&&) = delete;

    // The next message, or nothing at the end of the batch. Throws HostError naming the file
    // (and the manifest and line) of a message that cannot be read as one.
    std::optional<Entry> next();
    // Gives `entry` back: the next call of next() returns it again.
    void putBack(Entry entry);
    // The size of `entry`'s body when it can be known before it is read (a body already read,
    // a regular file), or nothing (standard input, a pipe).
    [[nodiscard]] static std::optional<std::uint64_t> sizeAhead(const Entry& entry);
    // Takes `entry`'s body: the one already read, or the file's (at most `maxInput` bytes).
    // Throws HostError naming the file, and the manifest's line for a manifest's message.
    static std::vector<std::uint8_t> takeBody(Entry& entry, std::size_t maxInput);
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
    std::unique_ptr<MessageSource> source_;
    UnloadSource* unload_ = nullptr;  // the source, when it is unload files
    std::optional<Entry> putBack_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_BATCH_H
