// Batch.h - the messages of a run before their bodies are read: from the FILEs with the Formats
// given on the command line, or from a manifest that gives each message its own. A manifest
// is read a line at a time as the run goes, so that a batch of any length costs no memory.
#ifndef OSTREVEL_TOOLS_BATCH_H
#define OSTREVEL_TOOLS_BATCH_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckedIo.h"
#include "CommandLine.h"

namespace host {

// An MQ Format field is 8 characters; shorter values are padded with blanks.
inline constexpr std::size_t FORMAT_CHARS = 8;

// How standard input is named in reports.
inline constexpr char STDIN_REPORT_NAME[] = "(stdin)";

// One message of the batch, before its body is read.
struct Entry {
    std::size_t index = 0;  // its place in the batch, from 0
    std::string name;       // as the user wrote it
    std::string path;       // what to read: a file, or "-" for standard input
    std::string where;      // "MANIFEST:LINE" for a manifest's message, else empty
    std::string mqmdFormat;
    std::optional<std::string> iihFormat;
    std::string outputName;  // its path below DIR/TERMINAL/ with --output
};

// `format` padded with blanks to FORMAT_CHARS.
std::string padded(std::string format);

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
    // input, a pipe) is kept in memory from its first reading for this.
    void rewind();

private:
    std::optional<Entry> fromManifest();

    const RunOptions& options_;
    std::unique_ptr<LineReader> manifest_;
    std::string folder_;  // the manifest's folder, for relative body paths
    bool keepForRewind_ = false;
    std::vector<Entry> kept_;
    bool replaying_ = false;
    std::size_t nextIndex_ = 0;
    bool standardInputUsed_ = false;
    std::optional<Entry> putBack_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_BATCH_H
