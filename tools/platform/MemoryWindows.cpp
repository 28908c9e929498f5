// MemoryWindows.cpp - the machine's memory from GlobalMemoryStatusEx.
#include <windows.h>

#include "Memory.h"

namespace host::platform {

long double physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return 0;
    return static_cast<long double>(status.ullTotalPhys);
}

void keepFreedMemory() {}  // the system's heap keeps freed blocks of its own accord

}  // namespace host::platform
