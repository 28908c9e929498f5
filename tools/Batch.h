// Batch.h - the messages of a run before their bodies are read: from the FILEs with the Formats
// given on the command line, or from a manifest that gives each message its own.
#ifndef OSTREVEL_TOOLS_BATCH_H
#define OSTREVEL_TOOLS_BATCH_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace host {

// An MQ Format field is 8 characters; shorter values are padded with blanks.
inline constexpr std::size_t FORMAT_CHARS = 8;

// How standard input is named in reports.
inline constexpr char STDIN_REPORT_NAME[] = "(stdin)";

// One message of the batch, before its body is read.
struct Entry {
    std::string name;  // as the user wrote it
    std::string path;  // what to read: a file, or "-" for standard input
    std::string mqmdFormat;
    std::optional<std::string> iihFormat;
    std::string outputName;  // its path below DIR/TERMINAL/ with --output
};

// `format` padded with blanks to FORMAT_CHARS.
std::string padded(std::string format);

// The batch `options` name, in order. A manifest is read whole (at most options.maxInput
// bytes); its body paths are relative to its folder and "-" is standard input, at most once.
// Throws HostError naming the manifest and line for a malformed line, and for a manifest
// that names no message.
std::vector<Entry> batchOf(const RunOptions& options);

}  // namespace host

#endif  // OSTREVEL_TOOLS_BATCH_H
