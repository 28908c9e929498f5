// ConsoleWindows.cpp - the standard streams and the console on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <cerrno>
#include <cstdlib>

#include "Console.h"
#include "WideText.h"
#include "common/ExitCodes.h"

namespace host::platform {

void prepareStandardStreams() {
    // Binary: a body written to standard output keeps its bytes, LF is not made CRLF.
    for (int fd : {0, 1, 2}) (void)_setmode(fd, _O_BINARY);
    (void)SetConsoleOutputCP(CP_UTF8);  // the tool's texts are UTF-8; no console, no effect
}

bool isOpen(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;  // -2: the process has no such standard handle
}

void reserve(int fd, bool forWriting) {
    const int null = _wopen(L"NUL", forWriting ? _O_WRONLY : _O_RDONLY);
    if (null >= 0 && null != fd) {
        (void)_dup2(null, fd);
        (void)_close(null);
    }
}

bool isTerminal(const std::FILE* stream) {
    // A console, not the null device (which _isatty also calls a character device).
    const int fd = stream == stdin ? 0 : stream == stdout ? 1 : 2;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool isClosedPipe(int error) {
    // The pipe's reader has gone (ERROR_BROKEN_PIPE), is going (ERROR_NO_DATA), or was never
    // there for the writer's end (ERROR_PIPE_NOT_CONNECTED, as wine reports it).
    const unsigned long system = _doserrno;
    return error == EPIPE ||
           (error == EINVAL && (system == ERROR_BROKEN_PIPE || system == ERROR_NO_DATA ||
                                system == ERROR_PIPE_NOT_CONNECTED));
}

void endOnClosedPipe() {
    std::_Exit(EXIT_ERROR);  // no signal here: the reader stopped, nothing more to say
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // The wide command line: the narrow one has lost what the ANSI code page cannot hold.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    LocalFree(static_cast<void*>(wide));
    return arguments;
}

}  // namespace host::platform
