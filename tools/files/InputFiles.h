// InputFiles.h - the tool's inputs read whole and examined: a file ("-" standard input) of at
// most a set size, read with every step checked, and the state of a regular file that tells
// whether it changed since it was read.
#ifndef OSTREVEL_TOOLS_FILES_INPUTFILES_H
#define OSTREVEL_TOOLS_FILES_INPUTFILES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ExitCodes.h"
#include "platform/Files.h"

namespace host {

// Standard input's names, every one in this one place: the path that names it on the command
// line and in a manifest, how messages name it, its rows' input column, and the path below
// DIR/out or DIR/failure its output takes.
inline constexpr char STDIN_NAME[] = "-";
inline constexpr char STDIN_SHOWN_NAME[] = "standard input";
inline constexpr char STDIN_REPORT_NAME[] = "(stdin)";
inline constexpr char STDIN_OUTPUT_NAME[] = "stdin";

// The largest input read by default: MQ's largest message, 100 MiB.
inline constexpr std::size_t DEFAULT_MAX_INPUT_BYTES = std::size_t{100} * 1024U * 1024U;
// The largest input size that can be asked for: the largest body the node takes.
inline constexpr std::size_t MAX_INPUT_BYTES_LIMIT = 2147483647U;

// How an input is named in messages: STDIN_SHOWN_NAME for STDIN_NAME, else its path.
std::string inputName(const std::string& path);

// "cannot read FILE: REASON", how every error about an input it could not read says so: the
// input named as messages name it (inputName), quoted as every name is (quotedName).
std::string cannotRead(const std::string& path, const std::string& reason);

// "FILE:LINE", how every message about a line of a file names it: the input's name quoted as
// every name is (quotedName), so that an odd name cannot be misread.
std::string lineOf(const std::string& path, std::size_t line);

// Throws HostError when standard input was closed at start, as reading it then is an error.
void requireStandardInputOpen();

// Reads a whole file ("-": standard input) of at most `limit` bytes. Throws HostError naming
// the file and the system's reason when it cannot be opened or read, is a folder, is larger
// than `limit`, or (standard input) is closed.
std::vector<std::uint8_t> readInput(const std::string& path, std::size_t limit);

// The size of the regular file at `path`, or nothing (standard input, a pipe, a device, a
// file that cannot be examined).
std::optional<std::uint64_t> regularFileSize(const std::string& path);

// What identifies a regular file's content for a later reading: the platform's description.
using FileState = platform::FileState;

// The state of the regular file open as `fd`, or nothing for anything else.
std::optional<FileState> openFileState(int fd);
// The state of the regular file at `path` now, or nothing (gone, or not a regular file).
std::optional<FileState> fileStateNow(const std::string& path);

// A file read again that is no longer as it was checked: "FILE changed since it was checked:
// run again", and what reading it met, when that is how it showed.
class ChangedFileError : public HostError {
public:
    explicit ChangedFileError(const std::string& path, const std::string& met = std::string());
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_INPUTFILES_H
