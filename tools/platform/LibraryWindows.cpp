// LibraryWindows.cpp - loading a plug-in DLL with LoadLibraryW, as a broker on Windows does.
#include <windows.h>

#include <vector>

#include "Files.h"
#include "Library.h"
#include "WideText.h"

namespace host::platform {

const char* const PLUGIN_FILE_NAME = "ostrevel.dll";

namespace {

// The system's text for error `code`, on one line.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(code);
    return utf8Of(message) + " (error " + std::to_string(code) + ")";
}

}  // namespace

void* loadLibrary(const std::string& path, std::string& reason) {
    // The DLL's own folder first for the DLLs it needs, as a broker loads a plug-in beside its
    // DLLs; the simulated broker's DLL is the one this program already has loaded.
    const std::filesystem::path full = std::filesystem::absolute(pathOf(path));
    HMODULE module = LoadLibraryExW(
        full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) reason = systemMessage(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* libraryFunction(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::filesystem::path runningProgram(const char* argv0) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) break;
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
    std::error_code error;
    return std::filesystem::absolute(pathOf(argv0), error);
}

}  // namespace host::platform
