// SystemCalls.cpp - the system's file calls, or a test's in their place, and error texts.
#include "SystemCalls.h"
#include "platform/Files.h"

#include <cstring>

namespace host {
namespace {

constexpr FileCalls SYSTEM_FILE_CALLS{platform::writeSome, platform::closeFile};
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
