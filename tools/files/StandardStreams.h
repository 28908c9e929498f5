// StandardStreams.h - the tool's standard input, output and error: guarded at start, and every
// write to them checked, naming the stream and the reason.
#ifndef OSTREVEL_TOOLS_FILES_STANDARDSTREAMS_H
#define OSTREVEL_TOOLS_FILES_STANDARDSTREAMS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "common/ExitCodes.h"

namespace host {

// Call once at start: a closed standard input or error gets /dev/null in its place (so that
// no file opened later takes its number), and is remembered; a closed standard output is an
// error, as every command writes there. A write to a closed pipe fails from then on, and
// throws ClosedPipe.
void guardStandardStreams();

// True when standard input was closed at start: reading it is then an error.
bool standardInputClosed();

// A write to a pipe whose reader has gone (`| head`). Thrown, not ended on the spot, so that
// a run unwinds and removes what it staged; main then ends quietly, as a closed pipe ends a
// tool.
struct ClosedPipe : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "closed pipe"; }
};
// Ends the process as a closed pipe does: by SIGPIPE, quietly.
[[noreturn]] void endOnClosedPipe();

// Checked writing to standard output or error. A failed write throws HostError naming the
// stream and the reason; a closed pipe (EPIPE) throws ClosedPipe; a stop request, before a
// write to standard output or while one waits (EINTR), throws Interrupted.
void writeTo(std::FILE* stream, const std::string& text);
void writeBytesTo(std::FILE* stream, const std::uint8_t* bytes, std::size_t count);
// Flushes standard output, checked as a write is: what was not written is reported.
void flushStandardOutput();
// Flushes and closes standard output, checked: what was not written is reported.
void finishStandardOutput();

// Writes `text` to standard error and leaves its line open (a progress bar): the next text
// written there, or endOpenLine(), ends the line first, so that nothing is appended to it.
void writeOpenLineToStandardError(const std::string& text);
void endOpenLine() noexcept;

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_STANDARDSTREAMS_H
