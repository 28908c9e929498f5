// InputFiles.cpp - inputs read whole, within a size limit, each step checked; the size and
// state of regular files.
#include "InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "StandardStreams.h"
#include "SystemCalls.h"

namespace host {
namespace {

constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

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

std::optional<FileState> stateOf(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return FileState{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::string inputName(const std::string& path) {
    return path == STDIN_NAME ? "standard input" : path;
}

std::vector<std::uint8_t> readInput(const std::string& path, std::size_t limit) {
    const bool standardInput = path == STDIN_NAME;
    if (standardInput && standardInputClosed()) {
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

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    struct stat info {};
    if (path == STDIN_NAME || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileState> openFileState(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return stateOf(info);
}

std::optional<FileState> fileStateNow(const std::string& path) {
    struct stat info {};
    if (path == STDIN_NAME || stat(path.c_str(), &info) != 0) return std::nullopt;
    return stateOf(info);
}

}  // namespace host
