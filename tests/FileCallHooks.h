// FileCallHooks.h - the tool's file calls with a test's own in place of some: the system's
// table with the given calls replaced, for tests of what a failing disk does; and the table
// whose every call is counted and the N-th interfered with (failed, a stop requested there, or
// the process ended there), for the tests that end a run at each of its steps in turn.
#ifndef OSTREVEL_TESTS_FILECALLHOOKS_H
#define OSTREVEL_TESTS_FILECALLHOOKS_H

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Interrupts.h"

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

// What the counted calls do at the turn `at` (from 1): nothing (a dry run that counts them),
// fail with `error`, request a stop (SIGINT) and then make the call, or end the process there,
// before the call, as `kill -9` would (exit code KILLED_EXIT).
struct CallTurn {
    enum class Action { count, fail, stop, kill };
    Action action = Action::count;
    int at = 0;
    int error = EIO;
    int calls = 0;  // made so far
    // In a dry run: each move, by its call's number, for a test to tell a run's steps apart.
    struct Move {
        int call;
        std::filesystem::path from;
        std::filesystem::path to;
    };
    std::vector<Move> moves;
};
inline constexpr int KILLED_EXIT = 137;

inline CallTurn& callTurn() {
    static CallTurn turn;
    return turn;
}
// Starts a run's calls afresh, the one at `at` to be interfered with as `action` says.
inline void turnAt(CallTurn::Action action, int at, int error = EIO) {
    callTurn() = CallTurn{};
    callTurn().action = action;
    callTurn().at = at;
    callTurn().error = error;
}

// Counts the call now made: true when it is to fail, errno set.
inline bool failsNow() {
    CallTurn& turn = callTurn();
    if (++turn.calls != turn.at) return false;
    switch (turn.action) {
        case CallTurn::Action::fail:
            errno = turn.error;
            return true;
        case CallTurn::Action::stop:
            host::platform::requestInterrupt(SIGINT);
            return false;
        case CallTurn::Action::kill:
            std::_Exit(KILLED_EXIT);
        case CallTurn::Action::count:
            break;
    }
    return false;
}

// The system's calls, each counted, the one at callTurn().at interfered with.
inline FileCalls turnedCalls() {
    namespace fs = std::filesystem;
    using host::platform::systemFileCalls;
    FileCalls c = systemFileCalls();
    c.createNew = [](const std::string& name) {
        return failsNow() ? -1 : systemFileCalls().createNew(name);
    };
    c.readSome = [](int fd, void* buffer, std::size_t count) {
        return failsNow() ? -1L : systemFileCalls().readSome(fd, buffer, count);
    };
    c.writeSome = [](int fd, const void* bytes, std::size_t count) {
        return failsNow() ? -1L : systemFileCalls().writeSome(fd, bytes, count);
    };
    c.closeFile = [](int fd) {
        if (!failsNow()) return systemFileCalls().closeFile(fd);
        const int error = errno;
        (void)systemFileCalls().closeFile(fd);  // a failed close still closes
        errno = error;
        return -1;
    };
    c.listFolder = [](const fs::path& path) -> std::optional<std::vector<std::string>> {
        if (failsNow()) return std::nullopt;
        return systemFileCalls().listFolder(path);
    };
    c.openRegular = [](const fs::path& path) {
        return failsNow() ? -1 : systemFileCalls().openRegular(path);
    };
    c.makeFolder = [](const fs::path& path) {
        return failsNow() ? -1 : systemFileCalls().makeFolder(path);
    };
    c.removeEntry = [](const fs::path& path) {
        return failsNow() ? -1 : systemFileCalls().removeEntry(path);
    };
    c.clearReadOnly = [](const fs::path& path) {
        return failsNow() ? -1 : systemFileCalls().clearReadOnly(path);
    };
    c.lockFolder = [](const fs::path& folder, const std::string& name) {
        return failsNow() ? std::intptr_t{-1} : systemFileCalls().lockFolder(folder, name);
    };
    c.moveFile = [](const fs::path& from, const fs::path& to) {
        if (failsNow()) return -1;
        CallTurn& turn = callTurn();
        if (turn.action == CallTurn::Action::count) turn.moves.push_back({turn.calls, from, to});
        return systemFileCalls().moveFile(from, to);
    };
    c.removeEmptyFolder = [](const fs::path& path) {
        return failsNow() ? -1 : systemFileCalls().removeEmptyFolder(path);
    };
    c.makeUniqueFolder = [](const fs::path& folder,
                            const std::string& prefix) -> std::optional<fs::path> {
        if (failsNow()) return std::nullopt;
        return systemFileCalls().makeUniqueFolder(folder, prefix);
    };
    return c;
}

}  // namespace test

#endif  // OSTREVEL_TESTS_FILECALLHOOKS_H
