// Memory.h - the machine's memory, as the system reports it, for every platform.
#ifndef OSTREVEL_TOOLS_PLATFORM_MEMORY_H
#define OSTREVEL_TOOLS_PLATFORM_MEMORY_H

namespace host::platform {

// The machine's physical memory in bytes, or 0 when the system does not say.
long double physicalMemoryBytes();

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_MEMORY_H
