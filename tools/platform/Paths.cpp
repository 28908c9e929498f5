// Paths.cpp - paths made absolute and resolved by the system, the same call on every system.
#include "Files.h"

namespace host::platform {

std::filesystem::path absolutePath(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::absolute(path, error);
}

std::filesystem::path resolvedPath(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::canonical(path, error);
}

}  // namespace host::platform
