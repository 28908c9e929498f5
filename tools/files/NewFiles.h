// NewFiles.h - new files written whole or not at all: created (never over an existing file),
// written and closed, each step checked; a failure names the file and the reason, and the
// partial file is removed.
#ifndef OSTREVEL_TOOLS_FILES_NEWFILES_H
#define OSTREVEL_TOOLS_FILES_NEWFILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ContentHash.h"
#include "common/ExitCodes.h"

namespace host {

// Writes all of `bytes` to a new file at `path`, failing if it exists, and closes it. Returns
// what the file holds. Throws HostError naming the file and the reason on any failure; the
// file is then removed.
FileDigest writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A new file written piece by piece: created (never over an existing file), written, and
// closed, each step checked. One that is not closed by close() is removed, as its content is
// not whole.
class OutputFile {
public:
    // Creates the file; throws HostError naming it and the reason when it cannot.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    // Appends `text` (or `count` bytes); throws HostError naming the file and the reason.
    void write(const std::string& text);
    void write(const std::uint8_t* bytes, std::size_t count);
    // Closes the file, checked: a disk that fills up may say so only now. Returns what the
    // file holds.
    FileDigest close();

private:
    std::string path_;
    int fd_;
    ContentHash hash_;  // of what was written, as it was written
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_NEWFILES_H
