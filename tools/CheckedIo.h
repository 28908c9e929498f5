// CheckedIo.h - every read, write and close of ostrevel-host, checked: a failure names the
// file or stream and the system's reason, and nothing that was not written is reported as
// done.
#ifndef OSTREVEL_TOOLS_CHECKEDIO_H
#define OSTREVEL_TOOLS_CHECKEDIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ExitCodes.h"

namespace host {

// The path that names standard input.
inline constexpr char STDIN_NAME[] = "-";

// The largest input read by default: MQ's largest message, 100 MiB.
inline constexpr std::size_t DEFAULT_MAX_INPUT_BYTES = std::size_t{100} * 1024U * 1024U;

// Standard streams. Call once at start: a closed standard input or error gets /dev/null in
// its place (so that no file opened later takes its number), and is remembered; a closed
// standard output is an error, as every command writes there.
void guardStandardStreams();

// Reads a whole file ("-": standard input) of at most `limit` bytes. Throws HostError naming
// the file and the system's reason when it cannot be opened or read, is a folder, is larger
// than `limit`, or (standard input) is closed.
std::vector<std::uint8_t> readInput(const std::string& path, std::size_t limit);

// Writes all of `bytes` to a new file at `path`, failing if it exists, and closes it. Throws
// HostError naming the file and the reason on any failure; the file is then removed.
void writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The system calls new files are written and closed with. Tests put in their own to fail them
// (a short write, a full disk, a failed close) where they would otherwise need a full disk;
// null puts the system's back.
struct FileCalls {
    long (*write)(int fd, const void* bytes, std::size_t count);
    int (*close)(int fd);
};
void setFileCalls(const FileCalls* calls);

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
    // Closes the file, checked: a disk that fills up may say so only now.
    void close();

private:
    std::string path_;
    int fd_;
};

// Checked writing to standard output or error. A failed write throws HostError naming the
// stream and the reason; a closed pipe (EPIPE) ends the process quietly, as usual.
void writeTo(std::FILE* stream, const std::string& text);
void writeBytesTo(std::FILE* stream, const std::uint8_t* bytes, std::size_t count);
// Flushes and closes standard output, checked: what was not written is reported.
void finishStandardOutput();

// Writes `text` to standard error and leaves its line open (a progress bar): the next text
// written there, or endOpenLine(), ends the line first, so that nothing is appended to it.
void writeOpenLineToStandardError(const std::string& text);
void endOpenLine() noexcept;

// The size of the regular file at `path`, or nothing (standard input, a pipe, a device, a
// file that cannot be examined).
std::optional<std::uint64_t> regularFileSize(const std::string& path);

// What identifies a regular file's content for a later reading: its size and modification
// time, as fstat gives them.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileState& other) const {
        return size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};

// Reads a file ("-": standard input) a line at a time, in fixed memory. Lines end at LF,
// which is not part of the line; a last line without one still counts (lineEnded() tells).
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
    // line, for one longer than maxLine bytes) on any failure.
    bool next(std::string& line);
    // Lines read so far: the number of the last one returned.
    [[nodiscard]] std::size_t lineNumber() const { return number_; }
    // False when the line last returned was the file's last and had no line end.
    [[nodiscard]] bool lineEnded() const { return lineEnded_; }
    // The state of the file as opened, for a regular file; nothing for anything else.
    [[nodiscard]] const std::optional<FileState>& openedState() const { return state_; }
    // Reads no more than `bytes` bytes of the file from now on: what lies after them is as if
    // the file ended there.
    void limitTo(std::uint64_t bytes) { limit_ = bytes; }
    // Starts again from the first line; false when the file cannot be read again (standard
    // input, a pipe).
    bool rewind();

private:
    std::string path_;
    std::size_t maxLine_;
    int fd_ = -1;
    bool owned_ = false;
    std::vector<char> buffer_;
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

#endif  // OSTREVEL_TOOLS_CHECKEDIO_H
