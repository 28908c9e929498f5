// LineReader.h - a text file ("-" standard input) read a line at a time in fixed memory, each
// read checked; the manifest and unload readers read through it.
#ifndef OSTREVEL_TOOLS_FILES_LINEREADER_H
#define OSTREVEL_TOOLS_FILES_LINEREADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InputFiles.h"

namespace host {

// Lines end at LF, which is not part of the line; a last line without one still counts
// (lineEnded() tells).
class LineReader {
public:
    // Opens the file; throws HostError naming it and the reason when it cannot be read.
    LineReader(const std::string& path, std::size_t maxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    LineReader(LineReader&&) = delete;
    LineReader& operator=(LineReader&&) = delete;

    // The next line into `line`; false at the end. Throws HostError naming the file (and the
    // line, for one longer than maxLine bytes, not counting one CR before its LF) on any
    // failure.
    bool next(std::string& line);
    // The same, without a copy: `line` views the reader's buffer until the next call.
    bool next(std::string_view& line);
    // Lines read so far: the number of the last one returned.
    [[nodiscard]] std::size_t lineNumber() const { return number_; }
    // False when the line last returned was the file's last and had no line end.
    [[nodiscard]] bool lineEnded() const { return lineEnded_; }
    // The state of the file as opened, for a regular file; nothing for anything else.
    [[nodiscard]] const std::optional<FileState>& openedState() const { return state_; }
    // The state of the open file now, for a regular file; nothing for anything else.
    [[nodiscard]] std::optional<FileState> stateNow() const { return openFileState(fd_); }
    // Reads no more than `bytes` bytes of the file from now on: what lies after them is as if
    // the file ended there.
    void limitTo(std::uint64_t bytes) { limit_ = bytes; }
    // The bytes read from the file so far.
    [[nodiscard]] std::uint64_t bytesRead() const { return consumed_; }
    // Starts again from the first line; false when the file cannot be read again (standard
    // input, a pipe).
    bool rewind();

    // For a reader that takes a run of lines itself, without a call per line: the bytes
    // already read after the last line returned (whole lines, then perhaps the start of one),
    // valid until the next call. The lines in it are not checked against maxLine.
    [[nodiscard]] std::string_view buffered() const {
        return {buffer_.data() + start_, end_ - start_};
    }
    // Takes the first `bytes` bytes of buffered() as read: `lines` whole lines, the last
    // ending with its LF, as if next() had returned each.
    void skipBuffered(std::size_t bytes, std::size_t lines) {
        start_ += bytes;
        number_ += lines;
    }

private:
    // Moves the unread rest to the front of the buffer and reads more after it, up to the
    // limit; marks the end when the file or the limit has no more.
    void refill();

    std::string path_;
    std::size_t maxLine_;
    int fd_ = -1;
    bool owned_ = false;
    std::vector<char> buffer_;  // small at first; then the longest line and a read
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::size_t number_ = 0;
    bool lineEnded_ = true;
    std::optional<FileState> state_;
    std::optional<std::uint64_t> limit_;
    std::uint64_t consumed_ = 0;  // bytes read from the file so far
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_LINEREADER_H
