// SystemCalls.h - the operating system's file calls that new files are written and closed
// with, in one place: a port to another system puts its own here, and tests put in failing
// ones (a short write, a full disk, a failed close) where they would otherwise need a full
// disk. Also the system's words for an error number.
#ifndef OSTREVEL_TOOLS_SYSTEMCALLS_H
#define OSTREVEL_TOOLS_SYSTEMCALLS_H

#include <cstddef>
#include <string>

namespace host {

// The calls new files are written and closed with.
struct FileCalls {
    long (*write)(int fd, const void* bytes, std::size_t count);
    int (*close)(int fd);
};

// The calls in use: the system's, unless a test put in its own.
const FileCalls& fileCalls();
// Puts in `calls` in place of the system's; null puts the system's back.
void setFileCalls(const FileCalls* calls);

// The system's text for an errno value.
std::string systemReason(int error);

}  // namespace host

#endif  // OSTREVEL_TOOLS_SYSTEMCALLS_H
