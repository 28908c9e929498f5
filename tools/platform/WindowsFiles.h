// WindowsFiles.h - what the Windows side of the file calls shares among its files: a path in
// the form the wide calls take beyond MAX_PATH, and errno for a system error.
#ifndef OSTREVEL_TOOLS_PLATFORM_WINDOWSFILES_H
#define OSTREVEL_TOOLS_PLATFORM_WINDOWSFILES_H

#include <filesystem>

namespace host::platform::win {

// `path` absolute, normal, "\\?\" before it, when it is long enough to need it; a short path
// stays as written, so that errors name it as the user did.
std::filesystem::path longForm(const std::filesystem::path& path);
// errno for the system's error `code` (a DWORD), as the C library would set it.
int errnoOf(unsigned long code);

}  // namespace host::platform::win

#endif  // OSTREVEL_TOOLS_PLATFORM_WINDOWSFILES_H
