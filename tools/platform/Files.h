// Files.h - the system's calls on files, in one place for every platform: opening, reading,
// writing, closing and removing a file by a UTF-8 name, what kind of file a name or an open
// file is, what identifies a file however it is named, how the system spells, splits and
// compares a path and which names it cannot take, and the lock of a folder. The calls that read
// or change files go through one table a test can replace (FileCalls, at the end).
#ifndef OSTREVEL_TOOLS_PLATFORM_FILES_H
#define OSTREVEL_TOOLS_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/DisplayText.h"

namespace host::platform {

// The standard streams' descriptors, the same on every platform.
inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

// A path from a name as the user gives it (UTF-8 on every platform), and back, with '/'
// between its parts so that a name the tool makes reads the same everywhere. Nothing of the
// path is lost either way: a UNC path (\\server\share\...) keeps both its leading separators,
// and a path beginning "\\?\" (where Windows takes every character as written) stays as it is.
std::filesystem::path pathOf(const std::string& name);
std::string textOf(const std::filesystem::path& path);

// `path` split into the part the tool never makes (a drive, the root, a UNC share, a "\\?\"
// prefix with the drive or share it names) and the folders below it, in order.
std::pair<std::filesystem::path, std::vector<std::filesystem::path>> splitRoot(
    const std::filesystem::path& path);
// The parts of the absolute path `path` that tell it from another's: its volume first where
// the system has several (drive "C", or "server" and "share" of a UNC path, however written),
// then each folder and the file. Two paths name the same place when their parts are the same
// by sameName.
std::vector<std::string> pathParts(const std::filesystem::path& path);
// True when the system takes the names `a` and `b` (one part of a path each) for the same
// name: on Windows whatever their case, elsewhere byte for byte.
bool sameName(const std::string& a, const std::string& b);
// `name` in the one form sameName compares: upper case on Windows, as it is elsewhere.
std::string foldedName(const std::string& name);
// A path as the tool's messages show it: its text, quoted as every name is (quotedName).
inline std::string shownPath(const std::filesystem::path& path) {
    return quotedName(textOf(path));
}

// `path` made absolute against the current folder as it is written, no link followed; an
// empty path, with `error` set, when it cannot be.
std::filesystem::path absolutePath(const std::filesystem::path& path, std::error_code& error);

// The value of environment variable `name` as UTF-8, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

// True when `part` (one part of a path) names a device on Windows whatever follows its first
// '.' or ':', and whatever blanks and dots end it: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9 (and COM/LPT with a superscript 1, 2 or 3), CONIN$, CONOUT$, in any case. Such a name
// opens the device, not a file, so the tool refuses it there by name.
bool isDeviceName(std::string_view part);
// Why Windows cannot take `part` (one part of a path) for the name of a file: a device's name,
// or a name ending in a blank or a dot, which Windows drops (so that "od " would be made as
// "od" and then not found). Nothing for a name it takes as it is, and for "." and "..".
std::optional<std::string> unusableNameReason(std::string_view part);
// Throws HostError, "cannot DOING NAME: PART WHY: REMEDY", when a part of `name` is one
// Windows cannot take for a file's (unusableNameReason), on Windows; nothing elsewhere.
void refuseUnusableName(const std::string& name, const char* doing, const char* remedy);

// Opens the file `name` for reading, or creates the new file `name` for writing (never over
// an existing one). Both in binary, kept from child processes. On failure -1 and errno says
// why (EISDIR for a folder); a device's name on Windows throws HostError naming it.
int openToRead(const std::string& name);
int createNew(const std::string& name);

// Reads or writes up to `count` bytes: the number done, or -1 and errno.
long readSome(int fd, void* buffer, std::size_t count);
long writeSome(int fd, const void* bytes, std::size_t count);
// Closes `fd`: 0, or -1 and errno (a disk that fills up may say so only now).
int closeFile(int fd);
// Moves back to the file's start; false when it cannot (a pipe, a terminal).
bool rewindFile(int fd);
// Removes the file `name`: 0, or -1 and errno.
int removeFile(const std::string& name);

// A file's description, in one place: its size and modification time (FileState, what
// identifies a regular file's content for a later reading), what kind of file it is
// (FileInfo, as an open descriptor or a name gives it), and for an item itself its identity
// (ItemInfo).
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileState& other) const {
        return size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};
struct FileInfo : FileState {
    enum class Kind { regular, folder, other };
    Kind kind = Kind::other;
};
std::optional<FileInfo> describe(int fd);
std::optional<FileInfo> describeName(const std::string& name);

// This process's number, and `time` as UTC calendar parts (false when it cannot say).
long processId();
bool utcParts(std::time_t time, std::tm& parts);

// What tells one file from another however it is named: device and inode, or volume serial
// number and file index.
struct FileIdentity {
    std::uintmax_t volume = 0;
    std::uintmax_t index = 0;
    bool operator<(const FileIdentity& other) const {
        return std::tie(volume, index) < std::tie(other.volume, other.index);
    }
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};
// The identity of the existing file `path` (of a link's target when `followLinks`), or
// nothing with errno set.
std::optional<FileIdentity> identify(const std::filesystem::path& path, bool followLinks = true);

// The identity and kind of the existing file `path` itself (a link is Kind::other, never
// followed), or nothing with errno set.
struct ItemInfo : FileInfo {
    FileIdentity identity;
};
std::optional<ItemInfo> describeItem(const std::filesystem::path& path);
// The names in folder `path` (without "." and ".."), sorted; nothing, with errno set, when it
// cannot be read.
std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& path);
// Opens the existing file `path` to read it only when it is a regular file: a link is not
// followed and a FIFO or device is never waited on. -1 and errno otherwise (ELOOP for a
// link; EINVAL for a file that is not regular).
int openRegular(const std::filesystem::path& path);
// Makes the folder `path`: 0, or -1 and errno (EEXIST when something is there).
int makeFolder(const std::filesystem::path& path);
// Removes the file `path` (never a folder): 0, or -1 and errno.
int removeEntry(const std::filesystem::path& path);
// Clears the read-only attribute of the file `path` (never a link's target), as `del /f` does
// before it deletes, on Windows: 0, or -1 and errno. Elsewhere a file's own mode never stops
// its removal, and this changes nothing (0).
int clearReadOnly(const std::filesystem::path& path);
// The path of the existing file or folder `path` with every link, junction and drive mapping
// resolved, as the system finds it; nothing, with errno set, when it cannot say.
std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path);

// The longest name one part of a path may have, and the longest path the system takes, both
// in bytes of the names the tool gives (UTF-8), for paths in the existing folder `folder`.
struct PathLimits {
    std::size_t name = 0;
    std::size_t path = 0;
};
PathLimits pathLimits(const std::filesystem::path& folder);

// Holds the existing folder `folder` for this process alone until unlockFolder: a second
// holder, in this process or another, on this system or another that reaches the folder
// (a share), is refused at once (-1, errno EWOULDBLOCK). The lock is the file `lockName` in the
// folder, opened and locked from its first byte on every system (a byte-range lock, which
// Windows, a POSIX system and a file server all honour) and, on Windows, shared with nobody.
// The file goes when the lock is let go; one left behind (a power cut) holds nothing, and the
// next run takes it over. Only an empty regular file is taken for a lock file: anything else
// of that name is left as it is, -1 and errno EEXIST. On a POSIX system the folder itself is
// locked as well, as earlier versions of the tool lock it. The token, or -1 and errno.
std::intptr_t lockFolder(const std::filesystem::path& folder, const std::string& lockName);
void unlockFolder(std::intptr_t token);

// Moves `from` to `to` on the same volume, a file replacing the file there: 0, or -1 and errno.
int moveFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the folder `path` if it is empty: 0, or -1 and errno.
int removeEmptyFolder(const std::filesystem::path& path);
// Makes a new folder in `folder` named `prefix` and six characters no other folder there has,
// for this process alone to use; nothing, with errno set, when it cannot.
std::optional<std::filesystem::path> makeUniqueFolder(const std::filesystem::path& folder,
                                                      const std::string& prefix);

// The calls above that read a file, write one, or make, move or remove a file or folder, as
// the tool makes them: the system's, unless a test put in its own (a short write, a full disk,
// a failed move) where it would otherwise need a failing disk.
struct FileCalls {
    decltype(&platform::createNew) createNew;
    decltype(&platform::readSome) readSome;
    decltype(&platform::writeSome) writeSome;
    decltype(&platform::closeFile) closeFile;
    decltype(&platform::listFolder) listFolder;
    decltype(&platform::openRegular) openRegular;
    decltype(&platform::makeFolder) makeFolder;
    decltype(&platform::removeEntry) removeEntry;
    decltype(&platform::clearReadOnly) clearReadOnly;
    decltype(&platform::lockFolder) lockFolder;
    decltype(&platform::moveFile) moveFile;
    decltype(&platform::removeEmptyFolder) removeEmptyFolder;
    decltype(&platform::makeUniqueFolder) makeUniqueFolder;
};
// The system's calls, whatever is in use.
const FileCalls& systemFileCalls();
// Puts in `calls` in place of the system's; null puts the system's back.
void setFileCalls(const FileCalls* calls);

// The system's text for an errno value.
std::string systemReason(int error);

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_FILES_H
