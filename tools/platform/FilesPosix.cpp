// FilesPosix.cpp - the system's calls on files on a POSIX system: names are bytes, passed on
// as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Files.h"

namespace host::platform {
namespace {

FileInfo infoOf(const struct stat& info) {
    FileInfo file;
    file.kind = S_ISREG(info.st_mode)   ? FileInfo::Kind::regular
                : S_ISDIR(info.st_mode) ? FileInfo::Kind::folder
                                        : FileInfo::Kind::other;
    file.size = static_cast<std::uint64_t>(info.st_size);
    file.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    file.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return file;
}

}  // namespace

std::filesystem::path pathOf(const std::string& name) {
    return name;
}

std::string textOf(const std::filesystem::path& path) {
    return path.string();
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start only
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

int openToRead(const std::string& name) {
    return open(name.c_str(), O_RDONLY | O_CLOEXEC);
}

int createNew(const std::string& name) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

long readSome(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

long writeSome(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

int closeFile(int fd) {
    return ::close(fd);
}

bool rewindFile(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

int removeFile(const std::string& name) {
    return unlink(name.c_str());
}

std::optional<FileInfo> describe(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return infoOf(info);
}

std::optional<FileInfo> describeName(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) return std::nullopt;
    return infoOf(info);
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, bool followLinks) {
    struct stat info {};
    if ((followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uintmax_t>(info.st_dev),
                        static_cast<std::uintmax_t>(info.st_ino)};
}

int moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str());
}

int removeEmptyFolder(const std::filesystem::path& path) {
    return rmdir(path.c_str());
}

std::optional<std::filesystem::path> makeUniqueFolder(const std::filesystem::path& folder,
                                                      const std::string& prefix) {
    std::string name = (folder / (prefix + "XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(name);
}

long processId() {
    return static_cast<long>(getpid());
}

bool utcParts(std::time_t time, std::tm& parts) {
    return gmtime_r(&time, &parts) != nullptr;
}

}  // namespace host::platform
