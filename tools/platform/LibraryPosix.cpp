// LibraryPosix.cpp - loading a plug-in with dlopen.
#include <dlfcn.h>

#include "Library.h"

namespace host::platform {

const char* const PLUGIN_FILE_NAME = "libostrevel.so";

void* loadLibrary(const std::string& path, std::string& reason) {
    // RTLD_LOCAL as a broker loads plug-ins: the plug-in sees the broker's functions, no
    // other plug-in sees the plug-in's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        reason = why != nullptr ? why : "not a loadable library";
        // The loader's text most often begins with the path, which the caller names already.
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    }
    return handle;
}

void* libraryFunction(void* library, const char* name) {
    return dlsym(library, name);
}

std::filesystem::path runningProgram(const char* argv0) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(argv0, error);
    return self;
}

}  // namespace host::platform
