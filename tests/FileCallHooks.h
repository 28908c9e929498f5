// FileCallHooks.h - the tool's file calls with a test's own in place of some: the system's
// table with the given calls replaced, for tests of what a failing disk does.
#ifndef OSTREVEL_TESTS_FILECALLHOOKS_H
#define OSTREVEL_TESTS_FILECALLHOOKS_H

#include "platform/Files.h"

namespace test {

using FileCalls = host::platform::FileCalls;

// The system's calls, with `write` and `close` in their place where given.
inline FileCalls systemCallsWith(decltype(FileCalls::writeSome) write,
                                 decltype(FileCalls::closeFile) close = nullptr) {
    FileCalls calls = host::platform::systemFileCalls();
    if (write != nullptr) calls.writeSome = write;
    if (close != nullptr) calls.closeFile = close;
    return calls;
}

// The system's own write and close, for hooks that pass a call on.
inline long systemWrite(int fd, const void* bytes, std::size_t count) {
    return host::platform::systemFileCalls().writeSome(fd, bytes, count);
}
inline int systemClose(int fd) {
    return host::platform::systemFileCalls().closeFile(fd);
}

}  // namespace test

#endif  // OSTREVEL_TESTS_FILECALLHOOKS_H
