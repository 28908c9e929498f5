// MemoryPosix.cpp - the machine's memory from sysconf; the allocator's settings by mallopt.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Memory.h"

namespace host::platform {

long double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<long double>(pages) * static_cast<long double>(pageSize);
}

void keepFreedMemory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MiB (glibc's largest setting) come from the heap, which keeps up to
    // 256 MiB of freed memory at its top; the results are not errors worth a word (the run is
    // only slower without them).
    constexpr int HEAP_BLOCKS_UP_TO = 32 * 1024 * 1024;
    constexpr int KEPT_AT_TOP = 256 * 1024 * 1024;
    (void)mallopt(M_MMAP_THRESHOLD, HEAP_BLOCKS_UP_TO);
    (void)mallopt(M_TRIM_THRESHOLD, KEPT_AT_TOP);
#endif
}

}  // namespace host::platform
