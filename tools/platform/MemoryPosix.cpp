// MemoryPosix.cpp - the machine's memory from sysconf.
#include <unistd.h>

#include "Memory.h"

namespace host::platform {

long double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<long double>(pages) * static_cast<long double>(pageSize);
}

}  // namespace host::platform
