// CheckedIo.cpp - reading inputs, writing new files and the standard streams, each step
// checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "CheckedIo.h"

namespace host {
namespace {

constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;
// The standard streams' state, process-wide as the streams are; the main thread alone writes it.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
bool standardInputClosed = false;
bool standardErrorClosed = false;
bool standardErrorLineOpen = false;  // a progress bar waits for the rest of its line
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The system's text for an errno value.
std::string systemReason(int error) {
    return std::strerror(error);
}

std::string inputName(const std::string& path) {
    return path == STDIN_NAME ? "standard input" : path;
}

std::string streamName(const std::FILE* stream) {
    return stream == stdout ? "standard output" : "standard error";
}

// A closed pipe is the reader's choice to stop: end as a program killed by SIGPIPE does,
// quietly, even when SIGPIPE was ignored.
[[noreturn]] void quietEndOnClosedPipe() {
    (void)std::signal(SIGPIPE, SIG_DFL);  // failing either, the exit below ends it all the same
    (void)std::raise(SIGPIPE);
    // cppcheck-suppress unreachableCode ; reached when SIGPIPE is blocked
    std::_Exit(EXIT_ERROR);  // not reached unless SIGPIPE is blocked
}

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Puts /dev/null on a closed standard descriptor so that no file opened later takes it.
void reserve(int fd, int flags) {
    const int null = open("/dev/null", flags);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}

// Reads the rest of `fd` into `bytes`, at most `limit` bytes; false when `limit` is passed.
bool readAll(int fd, const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    for (;;) {
        const std::size_t have = bytes.size();
        if (have > limit) {
            return false;
        }
        // Fill what is reserved first (a file's size is known ahead), then grow by chunks, never
        // past one byte over the limit: an endless input costs no more than the limit.
        std::size_t want = bytes.capacity() > have ? bytes.capacity() - have : READ_CHUNK;
        want = std::min(want, limit + 1 - have);
        bytes.resize(have + want);
        const ssize_t got = read(fd, bytes.data() + have, want);
        if (got < 0) {
            const int error = errno;
            bytes.resize(have);
            if (error == EINTR) {
                continue;
            }
            throw HostError("cannot read " + inputName(path) + ": " + systemReason(error));
        }
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) {
            return bytes.size() <= limit;
        }
    }
}

}  // namespace

void guardStandardStreams() {
    if (!isOpen(STDERR_FILENO)) {
        standardErrorClosed = true;
        reserve(STDERR_FILENO, O_WRONLY);
    }
    if (!isOpen(STDOUT_FILENO)) {
        reserve(STDOUT_FILENO, O_WRONLY);
        throw HostError("standard output is closed: nothing could be reported");
    }
    if (!isOpen(STDIN_FILENO)) {
        standardInputClosed = true;
        reserve(STDIN_FILENO, O_RDONLY);
    }
}

std::vector<std::uint8_t> readInput(const std::string& path, std::size_t limit) {
    const bool standardInput = path == STDIN_NAME;
    if (standardInput && standardInputClosed) {
        throw HostError("cannot read standard input: it is closed");
    }
    int fd = STDIN_FILENO;
    if (!standardInput) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw HostError("cannot read " + path + ": " + systemReason(errno));
        }
    }
    // Closes the file however the reading ends; a failed close of a file only read loses
    // nothing, but is reported all the same when the reading itself went well.
    // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a local guard, never copied
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned && fd >= 0) close(fd);
        }
    } closer{fd, !standardInput};
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    if (fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            throw HostError("cannot read " + inputName(path) + ": " + systemReason(EISDIR));
        }
        if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= limit) {
            bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);  // one block, no regrowth
        }
    }
    if (!readAll(fd, path, limit, bytes)) {
        throw HostError(inputName(path) + " is larger than " + std::to_string(limit) +
                        " bytes: not read further (raise --max-input-size to take it)");
    }
    if (closer.owned) {
        // cppcheck-suppress unreadVariable ; read by the guard's destructor
        closer.owned = false;
        if (close(fd) != 0) {
            throw HostError("cannot read " + path + ": " + systemReason(errno));
        }
    }
    return bytes;
}

void writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    OutputFile file(path);
    file.write(bytes.data(), bytes.size());
    file.close();  // a full disk may show only when the data reaches it
}

namespace {

long systemWrite(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

constexpr FileCalls SYSTEM_FILE_CALLS{systemWrite, ::close};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by tests only
const FileCalls* fileCalls = &SYSTEM_FILE_CALLS;

}  // namespace

void setFileCalls(const FileCalls* calls) {
    fileCalls = calls != nullptr ? calls : &SYSTEM_FILE_CALLS;
}

OutputFile::OutputFile(const std::string& path)
    : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
        throw HostError("cannot write " + path + ": " + systemReason(errno));
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        unlink(path_.c_str());  // not closed by close(): not whole
    }
}

void OutputFile::write(const std::string& text) {
    write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        const long put = fileCalls->write(fd_, bytes + written, count - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw HostError("cannot write " + path_ + ": " + systemReason(errno));
        }
        written += static_cast<std::size_t>(put);
    }
}

void OutputFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (fileCalls->close(fd) != 0) {
        const int error = errno;
        unlink(path_.c_str());
        throw HostError("cannot write " + path_ + ": " + systemReason(error));
    }
}

// Recurses once at most: to end an open progress line on standard error.
// NOLINTNEXTLINE(misc-no-recursion)
void writeBytesTo(std::FILE* stream, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (stream == stderr) {
        // What goes to a closed standard error reaches nobody: that is a failure to report.
        if (standardErrorClosed) {
            throw HostError("cannot write standard error: it is closed");
        }
        if (standardErrorLineOpen && bytes[0] != '\r') {
            standardErrorLineOpen = false;
            writeBytesTo(stderr, reinterpret_cast<const std::uint8_t*>("\n"), 1);
        }
    }
    if (std::fwrite(bytes, 1, count, stream) != count) {
        const int error = errno;
        if (error == EPIPE) quietEndOnClosedPipe();
        throw HostError("cannot write " + streamName(stream) + ": " + systemReason(error));
    }
}

void writeTo(std::FILE* stream, const std::string& text) {
    writeBytesTo(stream, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void writeOpenLineToStandardError(const std::string& text) {
    writeTo(stderr, text);
    standardErrorLineOpen = true;
}

void endOpenLine() noexcept {
    if (standardErrorLineOpen) {
        standardErrorLineOpen = false;
        (void)std::fputc('\n', stderr);  // the line's end only: a failure shows in the next write
    }
}

LineReader::LineReader(const std::string& path, std::size_t maxLine)
    : path_(path), maxLine_(maxLine), buffer_(READ_CHUNK) {
    if (path == STDIN_NAME) {
        if (standardInputClosed) {
            throw HostError("cannot read standard input: it is closed");
        }
        fd_ = STDIN_FILENO;
        return;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw HostError("cannot read " + path + ": " + systemReason(errno));
    }
    owned_ = true;
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd_);
        throw HostError("cannot read " + path + ": " + systemReason(EISDIR));
    }
    if (S_ISREG(info.st_mode)) {
        state_ = FileState{static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtim.tv_sec),
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    }
}

LineReader::~LineReader() {
    if (owned_) close(fd_);
}

bool LineReader::next(std::string& line) {
    line.clear();
    for (;;) {
        const auto* newline =
            static_cast<const char*>(std::memchr(buffer_.data() + start_, '\n', end_ - start_));
        const std::size_t upTo =
            newline != nullptr ? static_cast<std::size_t>(newline - buffer_.data()) : end_;
        if (line.size() + (upTo - start_) > maxLine_) {
            throw HostError(inputName(path_) + ":" + std::to_string(number_ + 1) +
                            ": line longer than " + std::to_string(maxLine_) + " bytes");
        }
        line.append(buffer_.data() + start_, upTo - start_);
        if (newline != nullptr) {
            start_ = upTo + 1;
            ++number_;
            lineEnded_ = true;
            return true;
        }
        start_ = end_ = 0;
        if (atEnd_) {
            if (line.empty()) return false;
            ++number_;  // a last line without its line end
            lineEnded_ = false;
            return true;
        }
        std::size_t want = buffer_.size();
        if (limit_)
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit_ - consumed_));
        if (want == 0) {
            atEnd_ = true;  // the limit: the rest is as if the file ended here
            continue;
        }
        const ssize_t got = read(fd_, buffer_.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw HostError("cannot read " + inputName(path_) + ": " + systemReason(error));
        }
        end_ = static_cast<std::size_t>(got);
        consumed_ += end_;
        atEnd_ = got == 0;
    }
}

bool LineReader::rewind() {
    if (!owned_ || lseek(fd_, 0, SEEK_SET) != 0) return false;
    start_ = end_ = 0;
    number_ = 0;
    atEnd_ = false;
    lineEnded_ = true;
    consumed_ = 0;
    return true;
}

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    struct stat info {};
    if (path == STDIN_NAME || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

void finishStandardOutput() {
    if (std::fflush(stdout) != 0) {
        const int error = errno;
        if (error == EPIPE) quietEndOnClosedPipe();
        throw HostError("cannot write standard output: " + systemReason(error));
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the stream's own close
    if (std::fclose(stdout) != 0) {
        const int error = errno;
        if (error == EPIPE) quietEndOnClosedPipe();
        throw HostError("cannot write standard output: " + systemReason(error));
    }
}

}  // namespace host
