// StandardStreams.cpp - the standard streams guarded at start and written to, checked.
#include "StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "SystemCalls.h"

namespace host {
namespace {

// The standard streams' state, process-wide as the streams are; the main thread alone writes it.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
bool inputClosed = false;
bool errorClosed = false;
bool errorLineOpen = false;  // a progress bar waits for the rest of its line
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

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

}  // namespace

void guardStandardStreams() {
    if (!isOpen(STDERR_FILENO)) {
        errorClosed = true;
        reserve(STDERR_FILENO, O_WRONLY);
    }
    if (!isOpen(STDOUT_FILENO)) {
        reserve(STDOUT_FILENO, O_WRONLY);
        throw HostError("standard output is closed: nothing could be reported");
    }
    if (!isOpen(STDIN_FILENO)) {
        inputClosed = true;
        reserve(STDIN_FILENO, O_RDONLY);
    }
}

bool standardInputClosed() {
    return inputClosed;
}

// Recurses once at most: to end an open progress line on standard error.
// NOLINTNEXTLINE(misc-no-recursion)
void writeBytesTo(std::FILE* stream, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (stream == stderr) {
        // What goes to a closed standard error reaches nobody: that is a failure to report.
        if (errorClosed) {
            throw HostError("cannot write standard error: it is closed");
        }
        if (errorLineOpen && bytes[0] != '\r') {
            errorLineOpen = false;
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
    errorLineOpen = true;
}

void endOpenLine() noexcept {
    if (errorLineOpen) {
        errorLineOpen = false;
        (void)std::fputc('\n', stderr);  // the line's end only: a failure shows in the next write
    }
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
