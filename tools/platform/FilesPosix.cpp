// FilesPosix.cpp - the system's calls on files on a POSIX system: names are bytes, passed on
// as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "Files.h"
#include "SystemFiles.h"

namespace host::platform {
namespace {

// Any mode that is neither a regular file nor a directory (a FIFO, a socket, a device, or a link
// itself when `info` came from lstat) becomes `other`; the modification time keeps both parts of
// st_mtim, so two writes within the same second can still differ by their nanoseconds.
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

// An unset variable gives nullopt, so the caller can tell it apart from one set to nothing; the
// text is copied into the string before it returns.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start only
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Nothing is checked here: every name is passed on, and any trouble with it shows up as the
// failing call's errno.
void refuseUnusableName(const std::string& /*name*/, const char* /*doing*/,
                        const char* /*remedy*/) {
    // Every name is a file's here, as written: devices have their own folder.
}

// Returns the descriptor, or -1 with open's errno; O_CLOEXEC keeps the descriptor out of any
// program this process starts.
int openToRead(const std::string& name) {
    return open(name.c_str(), O_RDONLY | O_CLOEXEC);
}

// O_CREAT with O_EXCL fails with EEXIST whenever the name exists (a dangling link too), so no
// existing file is ever written over; the process umask further narrows 0644.
int os::createNew(const std::string& name) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// The plain result of read: bytes read, 0 at the end, or -1 with errno, which is EINTR when a stop
// request interrupts it.
long os::readSome(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

long os::writeSome(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

int os::closeFile(int fd) {
    return ::close(fd);
}

// True only when the offset really is back at 0; on a pipe, lseek fails and this gives false.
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

// stat follows links, so a link here is described by its target.
std::optional<FileInfo> describeName(const std::string& name) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) return std::nullopt;
    return infoOf(info);
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, bool followLinks) {
    struct stat info {};
    // Without `followLinks`, lstat identifies the link itself rather than what it points to.
    if ((followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uintmax_t>(info.st_dev),
                        static_cast<std::uintmax_t>(info.st_ino)};
}

std::optional<ItemInfo> describeItem(const std::filesystem::path& path) {
    struct stat info {};
    // lstat, so a link reports kind `other` and its own size, never its target's.
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    ItemInfo entry;
    static_cast<FileInfo&>(entry) = infoOf(info);
    entry.identity.volume = static_cast<std::uintmax_t>(info.st_dev);
    entry.identity.index = static_cast<std::uintmax_t>(info.st_ino);
    return entry;
}

std::optional<std::vector<std::string>> os::listFolder(const std::filesystem::path& path) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return std::nullopt;
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, so errno is cleared first and is the
    // only way to tell the two apart.
    errno = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): each stream is read by one thread
    for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Saved before closedir, which may change errno, and restored so the caller sees readdir's
    // error.
    const int error = errno;
    (void)closedir(folder);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    // Sorted by bytes, so the order does not depend on the order the directory stores its entries
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

int os::openRegular(const std::filesystem::path& path) {
    // Not blocking: a FIFO put in a regular file's place is not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes the open fail when the last part of the path is a link.
    if (fd < 0) return -1;
    struct stat info {};
    // The check is made on the descriptor that was opened, so the file checked is the file that
    // will be read; anything but a regular file is closed and reported as EINVAL.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        (void)::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int os::makeFolder(const std::filesystem::path& path) {
    // The process umask narrows 0777.
    return mkdir(path.c_str(), 0777);
}

int os::removeEntry(const std::filesystem::path& path) {
    return unlink(path.c_str());
}

int os::clearReadOnly(const std::filesystem::path& /*path*/) {
    return 0;  // removal asks for the folder's permission, never the file's
}

// canonical resolves every link and every `.` and `..`, and it fails when the path does not exist;
// the error's value is handed on in errno.
std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) {
        errno = error.value();
        return std::nullopt;
    }
    return resolved;
}

PathLimits pathLimits(const std::filesystem::path& folder) {
    // The compile-time bounds hold unless the folder's file system reports its own name limit;
    // pathconf gives -1 when it cannot, and then NAME_MAX stays.
    PathLimits limits{NAME_MAX, PATH_MAX};
    const long name = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name > 0) limits.name = static_cast<std::size_t>(name);
    return limits;
}

int os::moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str());
}

int os::removeEmptyFolder(const std::filesystem::path& path) {
    return rmdir(path.c_str());
}

// mkdtemp replaces the six X's with characters that make the name new, and it creates the folder
// for the owner only: with prefix "stage-" in "/out", it fills in "/out/stage-XXXXXX".
std::optional<std::filesystem::path> os::makeUniqueFolder(const std::filesystem::path& folder,
                                                          const std::string& prefix) {
    std::string name = (folder / (prefix + "XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(name);
}

long processId() {
    return static_cast<long>(getpid());
}

bool utcParts(std::time_t time, std::tm& parts) {
    // gmtime_r writes into the caller's `parts` rather than a shared buffer.
    return gmtime_r(&time, &parts) != nullptr;
}

}  // namespace host::platform
