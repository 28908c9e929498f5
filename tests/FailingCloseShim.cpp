// FailingCloseShim.cpp - a library the host tool's tests preload into the tool for one case:
// close() of a file whose path ends with $OSTREVEL_FAIL_CLOSE_SUFFIX closes it and then
// reports EIO, as a full or failing disk may report only when the data reaches it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True when descriptor `fd` names a file whose path ends with `suffix`.
bool pathEndsWith(int fd, const char* suffix) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    const std::size_t tail = std::strlen(suffix);
    return static_cast<std::size_t>(length) >= tail &&
           std::strcmp(path + length - static_cast<ssize_t>(tail), suffix) == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int close(int fd) {
    using Close = int (*)(int);
    static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const char* suffix = std::getenv("OSTREVEL_FAIL_CLOSE_SUFFIX");
    const bool fail = suffix != nullptr && pathEndsWith(fd, suffix);
    const int result = realClose(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}
