// LockWindows.cpp - the lock of an output folder on Windows: its lock file, shared with no
// other opener, its first byte locked for the runs of other systems, deleted when it is let
// go.
#include <windows.h>

#include <cerrno>

#include "Files.h"
#include "SystemFiles.h"
#include "WindowsFiles.h"

namespace host::platform {

std::intptr_t os::lockFolder(const std::filesystem::path& folder, const std::string& lockName) {
    const std::filesystem::path path = win::longForm(folder / pathOf(lockName));
    constexpr int TRIES = 3;  // the file replaced between opening and locking it, each time
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        // Shared with no other opener. A file a stopped run left (a power cut) is opened all
        // the same: nobody holds it, and this run takes it over.
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            errno = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED
                        ? EWOULDBLOCK
                        : win::errnoOf(code);
            return -1;
        }
        // The first byte locked as well: the lock a POSIX system's tool (through a share, or
        // wine) takes and sees. Closed without deleting it: the other run holds it.
        OVERLAPPED first{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &first) == 0) {
            const DWORD code = GetLastError();
            CloseHandle(handle);
            errno = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                             : win::errnoOf(code);
            return -1;
        }
        // Still the file of that name: another system's run may have removed it in between
        // (it ignores the sharing), and a lock on a removed file locks out nobody.
        BY_HANDLE_FILE_INFORMATION info{};
        const std::optional<FileIdentity> named = identify(path, false);
        if (GetFileInformationByHandle(handle, &info) != 0 && named &&
            *named == FileIdentity{info.dwVolumeSerialNumber,
                                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) |
                                       info.nFileIndexLow}) {
            // Only an empty file is a lock file of this tool (no run writes in it): a file of
            // the user's of that name is neither taken over nor deleted.
            if (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) {
                CloseHandle(handle);
                errno = EEXIST;
                return -1;
            }
            // Deleted when the last handle closes, however the process ends.
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            (void)SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                             sizeof disposition);  // else left: it holds nothing
            return reinterpret_cast<std::intptr_t>(handle);
        }
        CloseHandle(handle);
    }
    errno = EWOULDBLOCK;
    return -1;
}

void unlockFolder(std::intptr_t token) {
    CloseHandle(reinterpret_cast<HANDLE>(token));
}

}  // namespace host::platform
