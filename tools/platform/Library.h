// Library.h - loading a shared library as a broker loads a plug-in, finding a function in it,
// and the program file that is running, in one place for every platform.
#ifndef OSTREVEL_TOOLS_PLATFORM_LIBRARY_H
#define OSTREVEL_TOOLS_PLATFORM_LIBRARY_H

#include <filesystem>
#include <string>

namespace host::platform {

// The plug-in's file name here: libostrevel.so, or ostrevel.dll on Windows.
extern const char* const PLUGIN_FILE_NAME;

// Loads the library at `path` (UTF-8), resolving all its symbols now and sharing none of them
// with libraries loaded later. Null when it cannot, with the system's reason in `reason`.
void* loadLibrary(const std::string& path, std::string& reason);

// The address of the function `name` that `library` exports, or null.
void* libraryFunction(void* library, const char* name);

// The file of the program that is running, or (when the system does not say) `argv0` made
// absolute.
std::filesystem::path runningProgram(const char* argv0);

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_LIBRARY_H
