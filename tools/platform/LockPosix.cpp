// LockPosix.cpp - the lock of an output folder on a POSIX system: the folder itself, and its
// lock file's first byte, which the runs of other systems (through a share) lock too.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Files.h"
#include "SystemFiles.h"

namespace host::platform {

namespace {

// What a lock holds: the folder's descriptor, the lock file's, and the lock file's path, to
// remove it before it is let go.
struct FolderLock {
    int folder = -1;
    int file = -1;
    std::string path;
};

// Locks the first byte of `fd` for writing, at once or not at all: a lock of the open file
// itself where the system has one (two opens in one process exclude each other too), else
// the process's. The lock Windows takes (LockFileEx) and a file server passes on.
bool lockFirstByte(int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
#ifdef F_OFD_SETLK
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
#else
    return fcntl(fd, F_SETLK, &range) == 0;
#endif
}

// True for what a lock file of this tool is: an empty regular file (no run writes in it).
// Anything else of that name (a file of the user's, a FIFO, a device, a link, a folder) is
// neither opened for writing nor taken over and removed.
bool isLockFile(const struct stat& file) {
    return S_ISREG(file.st_mode) && file.st_size == 0;
}

// The lock file `path`, opened and locked, still the file of that name; -1 and errno (EEXIST
// for a name taken by something that is not a lock file).
int lockedFile(const std::string& path) {
    constexpr int TRIES = 3;  // the file removed between opening and locking it, each time
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        struct stat found {};
        if (lstat(path.c_str(), &found) == 0 && !isLockFile(found)) {
            errno = EEXIST;
            return -1;
        }
        // A file a stopped run left (a power cut) is opened all the same: nobody holds it,
        // and this run takes it over.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // A Windows run through a share holds it shared with nobody: the share says busy.
            if (errno == EBUSY) errno = EWOULDBLOCK;
            return -1;
        }
        if (!lockFirstByte(fd)) {
            const int error = errno;
            (void)::close(fd);
            errno = error == EACCES || error == EAGAIN || error == EINTR ? EWOULDBLOCK : error;
            return -1;
        }
        // Still the file of that name: the run that held it removes it as it lets it go, and
        // a lock on a removed file locks out nobody.
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            if (isLockFile(held)) return fd;
            (void)::close(fd);  // written to, or replaced, since it was looked at
            errno = EEXIST;
            return -1;
        }
        (void)::close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

}  // namespace

std::intptr_t os::lockFolder(const std::filesystem::path& folder, const std::string& lockName) {
    // The folder itself, as earlier versions lock it; the system lets it go when the process
    // ends, however it ends.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        (void)::close(fd);
        errno = error == EINTR ? EWOULDBLOCK : error;
        return -1;
    }
    // And the lock file, which a run on another system through a share sees.
    const std::string path = (folder / lockName).string();
    const int file = lockedFile(path);
    if (file < 0) {
        const int error = errno;
        (void)::close(fd);
        errno = error;
        return -1;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the token owns it until unlockFolder
    auto* lock = new FolderLock{fd, file, path};
    return reinterpret_cast<std::intptr_t>(lock);
}

void unlockFolder(std::intptr_t token) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory, performance-no-int-to-ptr): lockFolder's
    const auto* lock = reinterpret_cast<FolderLock*>(token);
    // Removed while it is held, so that no run locks the file once it is gone.
    (void)unlink(lock->path.c_str());
    (void)::close(lock->file);  // the locks go with the descriptors
    (void)::close(lock->folder);
    delete lock;  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace host::platform
