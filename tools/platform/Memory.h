// Memory.h - the machine's memory, as the system reports it, for every platform.
#ifndef OSTREVEL_TOOLS_PLATFORM_MEMORY_H
#define OSTREVEL_TOOLS_PLATFORM_MEMORY_H

namespace host::platform {

// The machine's physical memory in bytes, or 0 when the system does not say.
long double physicalMemoryBytes();

// Asks the allocator to keep memory that is freed for the next allocation rather than give it
// back to the system at once: a replay allocates buffers of a message's size for every message,
// and memory given back is zeroed and faulted in again for the next (on glibc, half the time of
// a replay of large messages). The peak stays what the largest window needs. Where the
// allocator has no such setting, nothing changes.
void keepFreedMemory();

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_MEMORY_H
