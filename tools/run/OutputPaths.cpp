// OutputPaths.cpp - output paths from resolved input paths, their clashes, and inputs at or
// inside the output folders.
#include "OutputPaths.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "common/DisplayText.h"
#include "files/InputFiles.h"
#include "files/StageLayout.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Between an output name and the occurrence of a file given again.
constexpr char OCCURRENCE_MARK[] = "#";

// The identities of `path` and of every folder above it, both as spelled (each leading part,
// symlinks followed) and as resolved: whatever spelling reaches an output folder shows here.
std::vector<platform::FileIdentity> identitiesAlong(const fs::path& path) {
    std::vector<platform::FileIdentity> ids;
    std::error_code error;
    const fs::path spelled = platform::absolutePath(path, error);
    const fs::path resolved = platform::finalPath(path).value_or(fs::path());
    for (const fs::path& start : {spelled, resolved}) {
        for (fs::path at = start; !at.empty(); at = at.parent_path()) {
            if (const std::optional<platform::FileIdentity> id = platform::identify(at)) {
                ids.push_back(*id);
            }
            if (at == at.parent_path()) break;
        }
    }
    return ids;
}

// How many of the folders of the file whose path has `parts` lead the path `base` too.
std::size_t sharedFolders(const std::vector<std::string>& base,
                          const std::vector<std::string>& parts, std::size_t most) {
    std::size_t shared = 0;
    while (shared < most && shared + 1 < parts.size() &&
           platform::sameName(base[shared], parts[shared])) {
        ++shared;
    }
    return shared;
}

// The path whose parts are `parts` below its first `common`, '/' between them, each part as
// `spelling` (a path's folded form, its first spelling) first had it.
std::string spelledBelow(const std::vector<std::string>& parts, std::size_t common,
                         std::map<std::string, std::string>& spelling) {
    std::string name;
    std::string folded;
    for (std::size_t part = common; part < parts.size(); ++part) {
        folded += "/" + platform::foldedName(parts[part]);
        const std::string& spelled = spelling.emplace(folded, parts[part]).first->second;
        name += (name.empty() ? "" : "/") + spelled;
    }
    return name;
}

std::string described(const Entry& entry) {
    return quotedName(entry.name) + (entry.where.empty() ? "" : " (" + entry.where + ")");
}

}  // namespace

OutputPlanner::OutputPlanner(const std::string& folder,
                             const std::optional<std::string>& manifest) {
    // Every name in DIR that a --force run replaces: an input there would be removed with it.
    std::vector<std::string> replaced = committedNames();
    replaced.emplace_back(OUTPUT_MARKER_NAME);
    for (const std::string& name : replaced) {
        const fs::path path = platform::pathOf(folder) / name;
        if (const std::optional<platform::FileIdentity> id = platform::identify(path)) {
            replaced_.emplace_back(path, *id);
        }
    }
    // The staging folders stopped runs left, which --force removes with what they hold.
    if (const std::optional<std::vector<std::string>> names =
            platform::listFolder(platform::pathOf(folder))) {
        for (const std::string& name : *names) {
            if (name.rfind(STAGING_PREFIX, 0) != 0) continue;
            const fs::path path = platform::pathOf(folder) / name;
            if (const std::optional<platform::FileIdentity> id = platform::identify(path)) {
                stagingFolders_.emplace_back(path, *id);
            }
        }
    }
    if (manifest && *manifest != STDIN_NAME) {
        platform::refuseUnusableName(*manifest, "read", "rename it");
        checkOutsideOutputFolders(platform::pathOf(*manifest), quotedName(*manifest));
    }
}

void OutputPlanner::checkOutsideOutputFolders(const fs::path& path, const std::string& name) const {
    if (replaced_.empty() && stagingFolders_.empty()) return;
    const std::optional<platform::FileIdentity> own = platform::identify(path);
    const std::vector<platform::FileIdentity> along = identitiesAlong(path);
    for (const auto& [folder, id] : replaced_) {
        if (own && *own == id) {
            throw HostError(name + " is the output folder's own path " +
                            quotedName(platform::textOf(folder)) +
                            ", which this run would replace: choose another --output");
        }
        if (std::find(along.begin(), along.end(), id) != along.end()) {
            throw HostError(name + " lies inside the output folder " +
                            quotedName(platform::textOf(folder)) +
                            ", which this run would replace: choose another --output");
        }
    }
    for (const auto& [folder, id] : stagingFolders_) {
        if ((own && *own == id) || std::find(along.begin(), along.end(), id) != along.end()) {
            throw HostError(name + " lies inside " + quotedName(platform::textOf(folder)) +
                            ", a staging folder a run of this tool left, which --force removes "
                            "with what it holds: move it out of there first");
        }
    }
}

void OutputPlanner::add(const Entry& entry) {
    if (entry.path == STDIN_NAME) {
        parts_.emplace_back();
        occurrence_.push_back(1);
        return;
    }
    platform::refuseUnusableName(entry.path, "read", "rename it");
    // As the system resolves it: links followed, and any form Windows reads (\\?\, a share).
    const std::optional<fs::path> resolved = platform::finalPath(platform::pathOf(entry.path));
    const std::optional<platform::FileIdentity> id =
        resolved ? platform::identify(*resolved) : std::nullopt;
    if (!id) {
        const int error = errno;
        throw HostError("cannot read " + described(entry) + ": " + platform::systemReason(error));
    }
    checkOutsideOutputFolders(platform::pathOf(entry.path), described(entry));
    const unsigned occurrence = ++seen_[*id];
    parts_.push_back(platform::pathParts(*resolved));
    occurrence_.push_back(occurrence);
}

std::vector<std::string> OutputPlanner::finish() {
    // The common folder: as many leading folders as every input's path shares.
    const std::vector<std::string>* base = nullptr;
    std::size_t common = 0;
    for (const std::vector<std::string>& parts : parts_) {
        if (parts.empty()) continue;
        common = base == nullptr ? parts.size() - 1 : sharedFolders(*base, parts, common);
        if (base == nullptr) base = &parts;
    }
    // Each path below it, every folder as first spelled (Windows takes Data and data for one).
    std::map<std::string, std::string> spelling;  // a path's folded form, its first spelling
    std::vector<std::string> names;
    names.reserve(parts_.size());
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        std::string name = spelledBelow(parts_[i], common, spelling);
        if (parts_[i].empty()) name = STDIN_OUTPUT_NAME;
        if (occurrence_[i] > 1) name += OCCURRENCE_MARK + std::to_string(occurrence_[i]);
        names.push_back(std::move(name));
    }
    parts_.clear();
    parts_.shrink_to_fit();
    // A clash: the same path twice, or a path that another needs as a folder.
    std::set<std::string> all;
    for (const std::string& name : names) {
        if (!all.insert(name).second) {
            throw HostError("two inputs would be written to the same output path " +
                            quotedName(name) + ": rename one");
        }
    }
    for (const std::string& name : names) {
        for (std::size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            const std::string folder = name.substr(0, slash);
            if (all.count(folder) != 0) {
                throw HostError("output paths clash: " + quotedName(folder) +
                                " would be a file and also the folder of " + quotedName(name) +
                                ": rename one input");
            }
        }
    }
    return names;
}

void nameOutput(Entry& entry, const std::vector<std::string>& names) {
    if (entry.outputUnit < names.size()) entry.outputName = names[entry.outputUnit];
}

fs::path outputPath(const std::string& folder, const Entry& entry, const std::string& terminal) {
    return platform::pathOf(folder) / terminal / platform::pathOf(entry.outputName);
}

std::string outputBelow(const Entry& entry, const std::string& terminal) {
    return terminal + "/" + entry.outputName;
}

}  // namespace host
