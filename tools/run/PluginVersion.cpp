// PluginVersion.cpp - a plug-in file's version mark, found in its bytes.
#include "PluginVersion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Ostrevel.h"
#include "files/InputFiles.h"

namespace host {
namespace {

constexpr std::size_t MAX_VERSION_CHARS = 40;  // a version mark is read no further

}  // namespace

std::string pluginVersion(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        // Read with the same size limit as message inputs; an unreadable file returns the error's
        // text in place of a version, so no HostError escapes.
        bytes = readInput(path, DEFAULT_MAX_INPUT_BYTES);
    } catch (const HostError& error) {
        return error.what();
    }
    const std::string prefix = ostrevel::VERSION_MARK_PREFIX;
    const auto mark = std::search(bytes.begin(), bytes.end(), prefix.begin(), prefix.end());
    if (mark == bytes.end()) {
        return path + ": no version mark (not an Ostrevel plug-in, or one older than 0.1.0)";
    }
    std::string version;
    // The version is the bytes after the first mark up to a zero byte, the file's end or 40
    // characters, whichever comes first: a mark followed by "1.2.0" and a zero byte gives "1.2.0".
    for (auto c = mark + static_cast<std::ptrdiff_t>(prefix.size());
         c != bytes.end() && *c != 0 && version.size() < MAX_VERSION_CHARS; ++c) {
        version.push_back(static_cast<char>(*c));
    }
    return path + ", version " + version;
}

}  // namespace host
