// OutputLimits.cpp - the check, before a run writes anything, that every output path fits the
// system's limits in the longest form the output stage gives it.
#include "OutputLimits.h"

#include <filesystem>

#include "StageLayout.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The nearest folder at or above `path` that exists, whose limits the new parts will have.
fs::path existingFolderOf(const fs::path& path) {
    fs::path at = path;
    while (!at.empty() && !platform::describeName(platform::textOf(at))) {
        const fs::path parent = at.parent_path();
        if (parent == at) break;
        at = parent;
    }
    return at.empty() ? fs::path(".") : at;
}

}  // namespace

void checkOutputPaths(const std::string& folder, const std::vector<std::string>& names) {
    const fs::path dir = platform::pathOf(folder);
    const platform::PathLimits limits = platform::pathLimits(existingFolderOf(dir));
    const std::size_t head = longestStagedForm(folder).size();
    // The paths the run makes whatever its outputs: its lock, the marker, and in its staging
    // folder the journal and what the commit sets aside. Each with the NUL after it.
    std::vector<fs::path> fixed{dir / LOCK_NAME, dir / OUTPUT_MARKER_NAME};
    const fs::path stage = dir / (std::string(STAGING_PREFIX) + STAGING_SUFFIX_FORM);
    for (const std::string& name : stagedNames()) fixed.push_back(stage / name);
    for (const fs::path& path : fixed) {
        const std::size_t length = platform::textOf(path).size() + 1;
        if (length > limits.path) {
            throw HostError("cannot use output folder " + quotedName(folder) + ": the path " +
                            quotedName(platform::textOf(path)) + " the run makes there is " +
                            std::to_string(length) + " bytes long, and this system takes at most " +
                            std::to_string(limits.path) + ": choose a shorter --output");
        }
    }
    for (const std::string& name : names) {
        const fs::path path = platform::pathOf(name);
        for (const fs::path& part : path) {
            const std::string text = platform::textOf(part);
            if (text.size() > limits.name) {
                throw HostError("cannot write " + quotedName(name) + " below " +
                                quotedName(folder) + ": its part " + quotedName(text) + " is " +
                                std::to_string(text.size()) +
                                " bytes long, and this system takes "
                                "at most " +
                                std::to_string(limits.name) + ": rename the input");
            }
        }
        // The path's bytes and the NUL after them.
        const std::size_t length = head + 1 + platform::textOf(path).size() + 1;
        if (length > limits.path) {
            throw HostError("cannot write " + quotedName(name) + " below " + quotedName(folder) +
                            ": with the staging folder its path is " + std::to_string(length) +
                            " bytes long, and this system takes at most " +
                            std::to_string(limits.path) +
                            ": choose a shorter --output or rename the input");
        }
    }
}

}  // namespace host
