// WideTextWindows.cpp - UTF-8 and UTF-16 through the system's own conversion.
#include <windows.h>

#include <climits>

#include "WideText.h"

namespace host::platform {

// Sized in two calls: the first, given no buffer, returns how many UTF-16 units the text needs,
// and the second writes them into a string of that size. An empty text, or one longer than INT_MAX
// bytes, comes back empty, as the calls count in int.
std::wstring wideOf(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    return wide;
}

// The same two calls in the other direction: first the count of UTF-8 bytes, then the bytes
// themselves.
std::string utf8Of(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

}  // namespace host::platform
