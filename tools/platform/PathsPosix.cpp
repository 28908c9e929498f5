// PathsPosix.cpp - paths on a POSIX system: names are bytes, '/' between the parts, one root,
// and names told apart byte for byte.
#include "Files.h"

namespace host::platform {

std::filesystem::path pathOf(const std::string& name) {
    return name;
}

std::string textOf(const std::filesystem::path& path) {
    return path.string();
}

std::pair<std::filesystem::path, std::vector<std::filesystem::path>> splitRoot(
    const std::filesystem::path& path) {
    std::vector<std::filesystem::path> folders;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (!part.empty()) folders.push_back(part);  // not a trailing slash's
    }
    return {path.root_path(), std::move(folders)};
}

std::vector<std::string> pathParts(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

std::string foldedName(const std::string& name) {
    return name;
}

bool sameName(const std::string& a, const std::string& b) {
    return a == b;
}

std::filesystem::path absolutePath(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::absolute(path, error);
}

}  // namespace host::platform
