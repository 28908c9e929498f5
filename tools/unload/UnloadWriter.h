// UnloadWriter.h - writes messages back as an unload file that MQ's load/unload utility loads:
// the input file's header lines, then per message its N and A lines exactly as read, its data
// as X lines of 25 bytes in upper-case hex, and a blank line.
#ifndef OSTREVEL_TOOLS_REPLAY_UNLOADWRITER_H
#define OSTREVEL_TOOLS_REPLAY_UNLOADWRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/NewFiles.h"

namespace host {

// Bytes per X line, as the utility writes them.
inline constexpr std::size_t UNLOAD_BYTES_PER_LINE = 25;

class UnloadWriter {
public:
    // Creates the file at `path` (never over an existing one) and writes `header`.
    UnloadWriter(const std::string& path, const std::vector<std::string>& header);

    // Appends one message: its MQMD lines, then `prefix` followed by `body` as its data.
    void add(const std::vector<std::string>& mqmdLines, const std::vector<std::uint8_t>& prefix,
             const std::vector<std::uint8_t>& body);
    // Closes the file, checked; returns what it holds.
    FileDigest close();

private:
    OutputFile file_;
    std::string text_;  // the text not yet written, reused from message to message
};

// The text of a file's header lines, with the blank line after them (none for no header).
std::string headerText(const std::vector<std::string>& header);

// The text of one message: its MQMD lines, its data as X lines of UNLOAD_BYTES_PER_LINE bytes
// (one empty X line for no data, so that the next message's A lines stay its own), and a
// blank line.
std::string messageText(const std::vector<std::string>& mqmdLines,
                        const std::vector<std::uint8_t>& data);

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_UNLOADWRITER_H
