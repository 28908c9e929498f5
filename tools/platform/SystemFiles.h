// SystemFiles.h - the system's own calls behind the file-call seam of Files.h, for the
// platform's files alone: everyone else calls them through Files.h, so that a test can put
// its own in their place. Each has the contract of its namesake there.
#ifndef OSTREVEL_TOOLS_PLATFORM_SYSTEMFILES_H
#define OSTREVEL_TOOLS_PLATFORM_SYSTEMFILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host::platform::os {

int createNew(const std::string& name);
long readSome(int fd, void* buffer, std::size_t count);
long writeSome(int fd, const void* bytes, std::size_t count);
int closeFile(int fd);
std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& path);
int openRegular(const std::filesystem::path& path);
int makeFolder(const std::filesystem::path& path);
int removeEntry(const std::filesystem::path& path);
int clearReadOnly(const std::filesystem::path& path);
std::intptr_t lockFolder(const std::filesystem::path& folder, const std::string& lockName);
int moveFile(const std::filesystem::path& from, const std::filesystem::path& to);
int removeEmptyFolder(const std::filesystem::path& path);
std::optional<std::filesystem::path> makeUniqueFolder(const std::filesystem::path& folder,
                                                      const std::string& prefix);

}  // namespace host::platform::os

#endif  // OSTREVEL_TOOLS_PLATFORM_SYSTEMFILES_H
