// FileCalls.cpp - the file-call seam: each call that reads a file, writes one, or makes, moves
// or removes a file or folder goes through the table in use, the system's unless a test put
// its own in (a full disk, a failed move, each call failed in turn). Also the system's words
// for an error number.
#include <cstring>

#include "Files.h"
#include "SystemFiles.h"

namespace host::platform {
namespace {

constexpr FileCalls SYSTEM_FILE_CALLS{
    os::createNew,   os::readSome,          os::writeSome,        os::closeFile,     os::listFolder,
    os::openRegular, os::makeFolder,        os::removeEntry,      os::clearReadOnly, os::lockFolder,
    os::moveFile,    os::removeEmptyFolder, os::makeUniqueFolder,
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set by tests only
const FileCalls* current = &SYSTEM_FILE_CALLS;

}  // namespace

const FileCalls& systemFileCalls() {
    return SYSTEM_FILE_CALLS;
}

void setFileCalls(const FileCalls* calls) {
    current = calls != nullptr ? calls : &SYSTEM_FILE_CALLS;
}

int createNew(const std::string& name) {
    return current->createNew(name);
}

long readSome(int fd, void* buffer, std::size_t count) {
    return current->readSome(fd, buffer, count);
}

long writeSome(int fd, const void* bytes, std::size_t count) {
    return current->writeSome(fd, bytes, count);
}

int closeFile(int fd) {
    return current->closeFile(fd);
}

std::optional<std::vector<std::string>> listFolder(const std::filesystem::path& path) {
    return current->listFolder(path);
}

int openRegular(const std::filesystem::path& path) {
    return current->openRegular(path);
}

int makeFolder(const std::filesystem::path& path) {
    return current->makeFolder(path);
}

int removeEntry(const std::filesystem::path& path) {
    return current->removeEntry(path);
}

int clearReadOnly(const std::filesystem::path& path) {
    return current->clearReadOnly(path);
}

std::intptr_t lockFolder(const std::filesystem::path& folder, const std::string& lockName) {
    return current->lockFolder(folder, lockName);
}

int moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return current->moveFile(from, to);
}

int removeEmptyFolder(const std::filesystem::path& path) {
    return current->removeEmptyFolder(path);
}

std::optional<std::filesystem::path> makeUniqueFolder(const std::filesystem::path& folder,
                                                      const std::string& prefix) {
    return current->makeUniqueFolder(folder, prefix);
}

std::string systemReason(int error) {
    return std::strerror(error);
}

}  // namespace host::platform
