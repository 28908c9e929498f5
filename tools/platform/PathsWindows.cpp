// PathsWindows.cpp - paths as Windows reads them: '\' or '/' between the parts, a drive or a
// UNC share (\\server\share) at the root, the verbatim "\\?\" form, and names told apart
// whatever their case.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string_view>

#include "Files.h"
#include "WideText.h"

namespace host::platform {
namespace {

constexpr wchar_t SEPARATOR = L'\\';
constexpr wchar_t GENERIC_SEPARATOR = L'/';
constexpr std::wstring_view VERBATIM = L"\\\\?\\";    // \\?\: every character as written
constexpr std::wstring_view VERBATIM_UNC = L"UNC\\";  // after it: a share, \\?\UNC\server\share
constexpr std::wstring_view UNC = L"\\\\";            // \\server\share

bool startsWith(std::wstring_view text, std::wstring_view head) {
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// The position after `count` parts of `text` from `at`, each ended by a separator (or the
// text's end).
std::size_t afterParts(std::wstring_view text, std::size_t at, int count) {
    for (int i = 0; i < count; ++i) {
        const std::size_t end = text.find(SEPARATOR, at);
        if (end == std::wstring_view::npos) return text.size();
        at = end + 1;
    }
    return at;
}

// How much of `text` (with '\' between its parts) is its root: the verbatim prefix with the
// drive or share it names, a share, a drive with its separator, a lone separator.
std::size_t rootLength(std::wstring_view text) {
    if (startsWith(text, VERBATIM)) {
        const std::size_t at = VERBATIM.size();
        if (startsWith(text.substr(at), VERBATIM_UNC)) {
            return afterParts(text, at + VERBATIM_UNC.size(), 2);
        }
        return afterParts(text, at, 1);
    }
    if (startsWith(text, UNC)) return afterParts(text, UNC.size(), 2);
    if (text.size() >= 2 && text[1] == L':') {
        return text.size() > 2 && text[2] == SEPARATOR ? 3 : 2;
    }
    return !text.empty() && text[0] == SEPARATOR ? 1 : 0;
}

// The parts of `text` between separators, empty ones left out.
std::vector<std::wstring> partsOf(std::wstring_view text) {
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(SEPARATOR, at);
        if (end == std::wstring_view::npos) end = text.size();
        if (end > at) parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

}  // namespace

std::filesystem::path pathOf(const std::string& name) {
    // '/' is no character of a file's name on Windows: it is always a separator, even in
    // the verbatim form, where the system would take it as written.
    std::wstring wide = wideOf(name);
    std::replace(wide.begin(), wide.end(), GENERIC_SEPARATOR, SEPARATOR);
    return wide;
}

std::string textOf(const std::filesystem::path& path) {
    std::wstring wide = path.native();
    const std::size_t kept = startsWith(wide, VERBATIM) ? VERBATIM.size() : 0;
    std::replace(wide.begin() + static_cast<std::ptrdiff_t>(kept), wide.end(), SEPARATOR,
                 GENERIC_SEPARATOR);
    return utf8Of(wide);
}

std::pair<std::filesystem::path, std::vector<std::filesystem::path>> splitRoot(
    const std::filesystem::path& path) {
    std::wstring wide = path.native();
    std::replace(wide.begin(), wide.end(), GENERIC_SEPARATOR, SEPARATOR);
    const std::size_t root = rootLength(wide);
    std::vector<std::filesystem::path> folders;
    for (std::wstring& part : partsOf(std::wstring_view(wide).substr(root))) {
        folders.emplace_back(std::move(part));
    }
    return {std::filesystem::path(wide.substr(0, root)), std::move(folders)};
}

std::vector<std::string> pathParts(const std::filesystem::path& path) {
    std::wstring wide = path.native();
    std::replace(wide.begin(), wide.end(), GENERIC_SEPARATOR, SEPARATOR);
    std::wstring_view rest = wide;
    if (startsWith(rest, VERBATIM)) {
        rest.remove_prefix(VERBATIM.size());
        if (startsWith(rest, VERBATIM_UNC)) rest.remove_prefix(VERBATIM_UNC.size());
    } else if (startsWith(rest, UNC)) {
        rest.remove_prefix(UNC.size());
    }
    std::vector<std::string> parts;
    for (std::wstring& part : partsOf(rest)) {
        // A drive stands by its letter: "C:" and "c:" are one.
        if (parts.empty() && part.size() == 2 && part[1] == L':') part.pop_back();
        parts.push_back(utf8Of(part));
    }
    return parts;
}

std::string foldedName(const std::string& name) {
    // As NTFS compares names: each UTF-16 unit in upper case, whatever the user's locale
    // (KERNEL32's own mapping: the tool needs no other system library).
    const std::wstring wide = wideOf(name);
    if (wide.empty() || wide.size() > INT_MAX) return name;
    std::wstring upper(wide.size(), L'\0');
    const int size = static_cast<int>(wide.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                      nullptr, nullptr, 0) != size) {
        return name;  // cannot say: the name as it is, compared byte for byte
    }
    return utf8Of(upper);
}

bool sameName(const std::string& a, const std::string& b) {
    return a == b || foldedName(a) == foldedName(b);
}

std::filesystem::path absolutePath(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::absolute(path, error);
}

}  // namespace host::platform
