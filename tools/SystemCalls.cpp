// SystemCalls.cpp - the system's file calls, or a test's in their place, and error texts.
#include "SystemCalls.h"

#include <unistd.h>

#include <cstring>

namespace host {
namespace {

long systemWrite(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

constexpr FileCalls SYSTEM_FILE_CALLS{systemWrite, ::close};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by tests only
const FileCalls* currentFileCalls = &SYSTEM_FILE_CALLS;

}  // namespace

const FileCalls& fileCalls() {
    return *currentFileCalls;
}

void setFileCalls(const FileCalls* calls) {
    currentFileCalls = calls != nullptr ? calls : &SYSTEM_FILE_CALLS;
}

std::string systemReason(int error) {
    return std::strerror(error);
}

}  // namespace host
