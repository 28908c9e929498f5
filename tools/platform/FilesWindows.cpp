// FilesWindows.cpp - the system's calls on files on Windows: UTF-8 names become UTF-16 for
// the wide calls, files are opened in binary (no line end is changed), and a device's name is
// refused rather than opened.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "Files.h"
#include "SystemFiles.h"
#include "WideText.h"
#include "WindowsFiles.h"
#include "common/ExitCodes.h"

namespace host::platform {

using win::errnoOf;
using win::longForm;

namespace {

// _read and _write take an unsigned count and return an int, so each call is capped at INT_MAX; a
// request for 5 GiB moves at most INT_MAX bytes, and the caller goes on from there.
constexpr unsigned MAX_TRANSFER = INT_MAX;           // what _read and _write take at once
constexpr std::int64_t TICKS_PER_SECOND = 10000000;  // a FILETIME counts 100 ns ticks
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;

// The high word is shifted above the low one: high 1, low 5 gives 4294967301.
std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32U) | low;
}

// GetFileType answers FILE_TYPE_UNKNOWN both for an unknown kind and on failure, and only
// GetLastError tells them apart; any other kind that is not a disk file gives the FileInfo as
// constructed.
std::optional<FileInfo> infoOf(HANDLE handle) {
    FileInfo file;
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return std::nullopt;
        return file;  // a pipe, a console, a device: no size to trust
    }
    file.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileInfo::Kind::folder
                                                                        : FileInfo::Kind::regular;
    file.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    const auto ticks = static_cast<std::int64_t>(
        joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    // The count starts at FILETIME's own epoch: 25,000,000 ticks is 2 seconds with 5,000,000 ticks
    // left over, which is 500,000,000 ns.
    file.modifiedSeconds = ticks / TICKS_PER_SECOND;
    file.modifiedNanoseconds = (ticks % TICKS_PER_SECOND) * NANOSECONDS_PER_TICK;
    return file;
}

// An existing file or folder opened only to be examined (a link itself, unless
// `followLinks`).
HANDLE openToExamine(const std::filesystem::path& path, bool followLinks = true) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all; access 0 asks only for its
    // attributes, and full sharing leaves others free to read, write or delete it meanwhile.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(longForm(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

}  // namespace

std::filesystem::path win::longForm(const std::filesystem::path& path) {
    constexpr std::size_t SHORT_ENOUGH = 200;  // well inside MAX_PATH (260) with a file name
    // Short paths are returned unchanged.
    if (path.native().size() < SHORT_ENOUGH) return path;
    std::error_code error;
    std::wstring full = std::filesystem::absolute(path, error).lexically_normal().native();
    if (error) return path;
    std::replace(full.begin(), full.end(), L'/', L'\\');
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    // A network path "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

int win::errnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            // Every code not listed becomes EIO.
            return EIO;
    }
}

std::optional<std::string> environmentValue(const char* name) {
    const wchar_t* value = _wgetenv(wideOf(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8Of(value);
}

// Each part of the name after its root is checked, and the first unusable one throws, for example
// "cannot read a\b: b <reason>: rename it".
void refuseUnusableName(const std::string& name, const char* doing, const char* remedy) {
    for (const std::filesystem::path& part : splitRoot(pathOf(name)).second) {
        const std::string text = utf8Of(part.native());
        if (const std::optional<std::string> why = unusableNameReason(text)) {
            throw HostError(std::string("cannot ") + doing + " " + name + ": " + text + " " + *why +
                            ": " + remedy);
        }
    }
}

int openToRead(const std::string& name) {
    // Checked before the open, so a device's name is never opened.
    refuseUnusableName(name, "read", "rename it");
    const std::wstring wide = longForm(pathOf(name)).native();
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // _wopen reports a folder as EACCES, and the attributes tell a folder apart from a file that
    // really is denied.
    if (fd < 0 && errno == EACCES) {
        // Windows opens no folder as a file: say what POSIX says of one.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return fd;
}

int os::createNew(const std::string& name) {
    refuseUnusableName(name, "write", "rename it");
    // _S_IWRITE leaves the new file writable, so it can later be removed or replaced.
    return _wopen(longForm(pathOf(name)).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long os::readSome(int fd, void* buffer, std::size_t count) {
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, MAX_TRANSFER)));
}

long os::writeSome(int fd, const void* bytes, std::size_t count) {
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(count, MAX_TRANSFER)));
}

int os::closeFile(int fd) {
    return _close(fd);
}

bool rewindFile(int fd) {
    // Only a disk file can be rewound; a pipe or a console gives false instead of a seek that
    // means nothing.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return GetFileType(handle) == FILE_TYPE_DISK && _lseeki64(fd, 0, SEEK_SET) == 0;
}

int removeFile(const std::string& name) {
    return _wremove(longForm(pathOf(name)).c_str());
}

std::optional<FileInfo> describe(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // A descriptor that is not open maps to INVALID_HANDLE_VALUE.
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return infoOf(handle);
}

std::optional<FileInfo> describeName(const std::string& name) {
    // Opened following links, then closed again once it is described.
    const HANDLE handle = openToExamine(pathOf(name));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileInfo> info = infoOf(handle);
    CloseHandle(handle);
    return info;
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, bool followLinks) {
    const HANDLE handle = openToExamine(path, followLinks);
    // Every failure to open is reported as ENOENT, and every failure to query as EACCES.
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        errno = EACCES;
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)};
}

std::optional<ItemInfo> describeItem(const std::filesystem::path& path) {
    // The link itself is opened, not its target.
    const HANDLE handle = openToExamine(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool known =
        GetFileInformationByHandle(handle, &info) != 0 &&
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
    // Described before the handle is closed, since infoOf needs it.
    const std::optional<FileInfo> described = infoOf(handle);
    CloseHandle(handle);
    // What the folder shows of the name as well: wine opens a POSIX link's target even when
    // told not to, but shows the link itself as a reparse point here.
    WIN32_FILE_ATTRIBUTE_DATA shown{};
    if (known && GetFileAttributesExW(longForm(path).c_str(), GetFileExInfoStandard, &shown) != 0) {
        tag.FileAttributes |= shown.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    // Checked only after CloseHandle, so the handle is closed on every path.
    if (!known) {
        errno = EACCES;
        return std::nullopt;
    }
    ItemInfo entry;
    if (described) static_cast<FileInfo&>(entry) = *described;  // size and time
    entry.identity =
        FileIdentity{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)};
    // Set from the file's own record whatever infoOf found, so a file it judged not to be on a
    // disk still has its size.
    entry.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    // The reparse bit is tested first, so a link or a junction to a folder is `other`, never
    // `folder`.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        entry.kind = FileInfo::Kind::other;  // a link or a junction: never followed
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = FileInfo::Kind::folder;
    } else {
        entry.kind = FileInfo::Kind::regular;
    }
    return entry;
}

std::optional<std::vector<std::string>> os::listFolder(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found{};
    // The search hands back the first entry itself, hence the do-while; "*" matches every name,
    // including "." and "..".
    const HANDLE search = FindFirstFileW((longForm(path) / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8Of(name));
    } while (FindNextFileW(search, &found) != 0);
    const DWORD code = GetLastError();
    FindClose(search);
    // FindNextFileW fails at the end with ERROR_NO_MORE_FILES; any other code is an error, and the
    // partial list is dropped.
    if (code != ERROR_NO_MORE_FILES) {
        errno = errnoOf(code);
        return std::nullopt;
    }
    // Sorted by UTF-8 bytes, the same order as on POSIX.
    std::sort(names.begin(), names.end());
    return names;
}

int os::openRegular(const std::filesystem::path& path) {
    // describeItem does not follow links, so a link is `other` and refused with EINVAL before
    // anything is opened.
    const std::optional<ItemInfo> entry = describeItem(path);
    if (!entry) return -1;
    if (entry->kind != FileInfo::Kind::regular) {
        errno = EINVAL;
        return -1;
    }
    return _wopen(longForm(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int os::makeFolder(const std::filesystem::path& path) {
    if (CreateDirectoryW(longForm(path).c_str(), nullptr) != 0) return 0;
    errno = errnoOf(GetLastError());
    return -1;
}

int os::removeEntry(const std::filesystem::path& path) {
    if (DeleteFileW(longForm(path).c_str()) != 0) return 0;
    errno = errnoOf(GetLastError());
    return -1;
}

int os::clearReadOnly(const std::filesystem::path& path) {
    const std::wstring name = longForm(path).native();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = errnoOf(GetLastError());
        return -1;
    }
    // A link's own attributes would be changed, never its target's: the tool clears only
    // files its record vouches for, which are never links.
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return 0;
    if (SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0) {
        return 0;
    }
    errno = errnoOf(GetLastError());
    return -1;
}

std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path) {
    const HANDLE handle = openToExamine(path);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return std::nullopt;
    }
    // When the buffer is too small, the call returns the size it needs, counting the terminator;
    // on success it returns the length without it, so success always gives less than the buffer's
    // size.
    std::wstring text(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A path of 300 characters first returns 301; the buffer grows to 301, and the second call
    // returns 300.
    if (size >= text.size()) {  // too long for the first try: the size it needs
        text.resize(size);
        size = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    // Read before CloseHandle, which may replace the last error.
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (size == 0 || size >= text.size()) {
        errno = errnoOf(code);
        return std::nullopt;
    }
    text.resize(size);
    return std::filesystem::path(text);
}

PathLimits pathLimits(const std::filesystem::path& /*folder*/) {
    // A part of a name holds 255 UTF-16 units, at most 3 bytes of UTF-8 each, and a path
    // in its long form 32,767 units; the tool counts the UTF-8 bytes it gives, so it takes
    // the bounds that hold whatever the characters.
    constexpr std::size_t NAME_UNITS = 255;
    constexpr std::size_t PATH_UNITS = 32767;
    constexpr std::size_t LONG_FORM_HEAD = 8;  // "\\?\UNC\"
    // 32767 - 8 leaves 32759 for the path behind its longest prefix.
    return PathLimits{NAME_UNITS, PATH_UNITS - LONG_FORM_HEAD};
}

int os::moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // MOVEFILE_REPLACE_EXISTING replaces an existing file at `to`, as rename does on POSIX.
    if (MoveFileExW(longForm(from).c_str(), longForm(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return 0;
    }
    errno = errnoOf(GetLastError());
    return -1;
}

int os::removeEmptyFolder(const std::filesystem::path& path) {
    // _wrmdir sets errno itself.
    return _wrmdir(longForm(path).c_str());
}

std::optional<std::filesystem::path> os::makeUniqueFolder(const std::filesystem::path& folder,
                                                          const std::string& prefix) {
    // A name from the process, the time and a count, tried until one is new.
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned LETTER_COUNT = sizeof LETTERS - 1;
    constexpr int TRIES = 100;
    // The seed mixes the process id with the tick count, so two runs at once, or one after
    // another, start from different seeds.
    auto seed = static_cast<unsigned>(GetCurrentProcessId() * 2654435761U ^ GetTickCount());
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245U + 12345U;
            // Each step advances the seed and picks one of the 36 letters from its bits above the
            // lowest 16, six times for each name.
            suffix.push_back(LETTERS[(seed >> 16U) % LETTER_COUNT]);
        }
        const std::filesystem::path path = folder / pathOf(prefix + suffix);
        if (CreateDirectoryW(longForm(path).c_str(), nullptr) != 0) return path;
        const DWORD code = GetLastError();
        // Only a name already taken is tried again; any other failure ends it at once, and 100
        // taken names end it with EEXIST.
        if (code != ERROR_ALREADY_EXISTS) {
            errno = errnoOf(code);
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

long processId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool utcParts(std::time_t time, std::tm& parts) {
    // gmtime_s takes its arguments in the reverse order of gmtime_r and returns 0 on success.
    return gmtime_s(&parts, &time) == 0;
}

}  // namespace host::platform
