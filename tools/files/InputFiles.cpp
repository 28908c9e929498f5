// InputFiles.cpp - inputs read whole, within a size limit, each step checked; the size and
// state of regular files.
#include "InputFiles.h"

#include <algorithm>
#include <cerrno>

#include "StandardStreams.h"
#include "common/DisplayText.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"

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
        const long got = platform::readSome(fd, bytes.data() + have, want);
        if (got < 0) {
            const int error = errno;
            bytes.resize(have);
            if (error == EINTR) {
                platform::stopIfInterrupted();  // a stop request, or a signal to ignore
                continue;
            }
            throw HostError(cannotRead(path, platform::systemReason(error)));
        }
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) {
            return bytes.size() <= limit;
        }
    }
}

std::optional<FileState> stateOf(const std::optional<platform::FileInfo>& info) {
    if (!info || info->kind != platform::FileInfo::Kind::regular) return std::nullopt;
    return static_cast<const FileState&>(*info);
}

}  // namespace

std::string inputName(const std::string& path) {
    return path == STDIN_NAME ? STDIN_SHOWN_NAME : path;
}

std::string cannotRead(const std::string& path, const std::string& reason) {
    return "cannot read " + quotedName(inputName(path)) + ": " + reason;
}

std::string lineOf(const std::string& path, std::size_t line) {
    return quotedName(inputName(path)) + ":" + std::to_string(line);
}

void requireStandardInputOpen() {
    if (standardInputClosed()) {
        throw HostError(cannotRead(STDIN_NAME, "it is closed"));
    }
}

ChangedFileError::ChangedFileError(const std::string& path, const std::string& met)
    : HostError(quotedName(path) + " changed since it was checked: run again" +
                (met.empty() ? std::string() : " (" + met + ")")) {}

std::vector<std::uint8_t> readInput(const std::string& path, std::size_t limit) {
    const bool standardInput = path == STDIN_NAME;
    if (standardInput) requireStandardInputOpen();
    int fd = platform::STANDARD_INPUT;
    if (!standardInput) {
        fd = platform::openToRead(path);
        if (fd < 0) {
            if (errno == EINTR) platform::stopIfInterrupted();  // a FIFO waited on, then a stop
            throw HostError(cannotRead(path, platform::systemReason(errno)));
        }
    }
    // Closes the file however the reading ends; a failed close of a file only read loses
    // nothing, but is reported all the same when the reading itself went well.
    // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a local guard, never copied
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned && fd >= 0) platform::closeFile(fd);
        }
    } closer{fd, !standardInput};
    std::vector<std::uint8_t> bytes;
    if (const std::optional<platform::FileInfo> info = platform::describe(fd)) {
        if (info->kind == platform::FileInfo::Kind::folder) {
            throw HostError(cannotRead(path, platform::systemReason(EISDIR)));
        }
        if (info->kind == platform::FileInfo::Kind::regular && info->size <= limit) {
            bytes.reserve(static_cast<std::size_t>(info->size) + 1);  // one block, no regrowth
        }
    }
    if (!readAll(fd, path, limit, bytes)) {
        throw HostError(inputName(path) + " is larger than " + std::to_string(limit) +
                        " bytes: not read further (raise --max-input-size to take it)");
    }
    if (closer.owned) {
        // cppcheck-suppress unreadVariable ; read by the guard's destructor
        closer.owned = false;
        if (platform::closeFile(fd) != 0) {
            throw HostError(cannotRead(path, platform::systemReason(errno)));
        }
    }
    return bytes;
}

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    if (path == STDIN_NAME) return std::nullopt;
    const std::optional<platform::FileInfo> info = platform::describeName(path);
    if (!info || info->kind != platform::FileInfo::Kind::regular) return std::nullopt;
    return info->size;
}

std::optional<FileState> openFileState(int fd) {
    return stateOf(platform::describe(fd));
}

std::optional<FileState> fileStateNow(const std::string& path) {
    if (path == STDIN_NAME) return std::nullopt;
    return stateOf(platform::describeName(path));
}

}  // namespace host
