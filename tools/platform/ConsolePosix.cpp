// ConsolePosix.cpp - the standard streams and the terminal on a POSIX system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "Console.h"
#include "common/ExitCodes.h"

namespace host::platform {

void prepareStandardStreams() {
    // Bytes pass as they are already. A closed pipe shows as EPIPE, not as a signal that ends
    // the process on the spot: a run then unwinds, removing what it staged, before it ends as
    // the signal would.
    (void)std::signal(SIGPIPE, SIG_IGN);  // failing, a closed pipe ends the tool at once
}

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void reserve(int fd, bool forWriting) {
    const int null = open("/dev/null", forWriting ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}

bool isTerminal(const std::FILE* stream) {
    return isatty(stream == stdin    ? STDIN_FILENO
                  : stream == stdout ? STDOUT_FILENO
                                     : STDERR_FILENO) != 0;
}

bool isClosedPipe(int error) {
    return error == EPIPE;
}

void endOnClosedPipe() {
    // End as a program killed by SIGPIPE does, even when SIGPIPE was ignored.
    (void)std::signal(SIGPIPE, SIG_DFL);  // failing either, the exit below ends it all the same
    (void)std::raise(SIGPIPE);
    // cppcheck-suppress unreachableCode ; reached when SIGPIPE is blocked
    std::_Exit(EXIT_ERROR);  // not reached unless SIGPIPE is blocked
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return {argv + 1, argv + argc};
}

}  // namespace host::platform
