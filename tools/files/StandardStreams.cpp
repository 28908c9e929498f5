// StandardStreams.cpp - the standard streams guarded at start and written to, checked.
#include "StandardStreams.h"

#include <cerrno>
#include <cstdlib>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"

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

// Throws for a failed write to `stream` with `error`: ClosedPipe when the reader has gone,
// Interrupted when a stop request cut a write waiting on a full pipe (`| less`), else HostError
// naming the stream and the reason.
[[noreturn]] void writeFailed(const std::FILE* stream, int error) {
    if (platform::isClosedPipe(error)) throw ClosedPipe();
    if (error == EINTR) platform::stopIfInterrupted();
    throw HostError("cannot write " + streamName(stream) + ": " + platform::systemReason(error));
}

using platform::isOpen;
using platform::reserve;
using platform::STANDARD_ERROR;
using platform::STANDARD_INPUT;
using platform::STANDARD_OUTPUT;

}  // namespace

void guardStandardStreams() {
    platform::prepareStandardStreams();
    if (!isOpen(STANDARD_ERROR)) {
        errorClosed = true;
        reserve(STANDARD_ERROR, true);
    }
    if (!isOpen(STANDARD_OUTPUT)) {
        reserve(STANDARD_OUTPUT, true);
        throw HostError("standard output is closed: nothing could be reported");
    }
    if (!isOpen(STANDARD_INPUT)) {
        inputClosed = true;
        reserve(STANDARD_INPUT, false);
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
    // A stop request that came while the report was being written is honoured before the next
    // write, which might wait on a full pipe no one reads.
    if (stream == stdout) platform::stopIfInterrupted();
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
    if (std::fwrite(bytes, 1, count, stream) != count) writeFailed(stream, errno);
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

void endOnClosedPipe() {
    platform::endOnClosedPipe();  // a closed pipe is the reader's choice to stop: quietly
}

void flushStandardOutput() {
    if (std::fflush(stdout) != 0) writeFailed(stdout, errno);
}

void finishStandardOutput() {
    flushStandardOutput();
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the stream's own close
    if (std::fclose(stdout) != 0) writeFailed(stdout, errno);
}

}  // namespace host
