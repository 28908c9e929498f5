// Console.h - the standard streams and the terminal, in one place for every platform: whether
// a descriptor is open, what takes a closed one's place, whether a stream is a terminal, what
// a closed pipe looks like and how it ends the program, and the program's arguments as UTF-8.
#ifndef OSTREVEL_TOOLS_PLATFORM_CONSOLE_H
#define OSTREVEL_TOOLS_PLATFORM_CONSOLE_H

#include <cstdio>
#include <string>
#include <vector>

namespace host::platform {

// Sets the standard streams to pass bytes as they are (no line end changed), a console to show
// UTF-8, and a write to a closed pipe to fail (EPIPE) rather than end the program on the spot.
// Called once at start, before anything is read or written.
void prepareStandardStreams();

// True when standard descriptor `fd` is open.
bool isOpen(int fd);
// Puts the null device on closed standard descriptor `fd`, so that no file opened later
// takes its number.
void reserve(int fd, bool forWriting);

// True when `stream` is a terminal (a console window), not a file, a pipe or the null device.
bool isTerminal(const std::FILE* stream);

// True when a failed write to a standard stream, whose errno is `error`, met a pipe whose
// reader has gone. Asked right after the write: Windows' C runtime reports such a write as
// EINVAL, and only the system's own code, which it keeps, tells it apart.
bool isClosedPipe(int error);

// Ends the program quietly after a closed pipe, as a program that its reader stopped does.
[[noreturn]] void endOnClosedPipe();

// The arguments after the program's name, as UTF-8 on every platform.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_CONSOLE_H
