// OutputPaths.cpp - output paths from resolved input paths, their clashes, and inputs at or
// inside the output folders.
#include "OutputPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>

#include "common/DisplayText.h"
#include "files/InputFiles.h"
#include "files/NewFiles.h"
#include "files/StageLayout.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The output name of standard input's message.
constexpr char STDIN_OUTPUT_NAME[] = "stdin";
// Between an output name and the occurrence of a file given again.
constexpr char OCCURRENCE_MARK[] = "#";

// The identities of `path` and of every folder above it, both as spelled (each leading part,
// symlinks followed) and as resolved: whatever spelling reaches an output folder shows here.
std::vector<platform::FileIdentity> identitiesAlong(const fs::path& path) {
    std::vector<platform::FileIdentity> ids;
    std::error_code error;
    const fs::path spelled = fs::absolute(path, error);
    const fs::path resolved = fs::canonical(path, error);
    for (const fs::path& start : {spelled, error ? fs::path() : resolved}) {
        for (fs::path at = start; !at.empty(); at = at.parent_path()) {
            if (const std::optional<platform::FileIdentity> id = platform::identify(at)) {
                ids.push_back(*id);
            }
            if (at == at.parent_path()) break;
        }
    }
    return ids;
}

// The leading components `a` and `b` share.
fs::path commonFolder(const fs::path& a, const fs::path& b) {
    fs::path common;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y) {
        common /= *x;
    }
    return common;
}

std::string described(const Entry& entry) {
    return quotedName(entry.name) + (entry.where.empty() ? "" : " (" + entry.where + ")");
}

}  // namespace

OutputPlanner::OutputPlanner(const std::string& folder,
                             const std::optional<std::string>& manifest) {
    for (const std::string& terminal : {TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME}) {
        const fs::path path = platform::pathOf(folder) / terminal;
        if (const std::optional<platform::FileIdentity> id = platform::identify(path)) {
            terminalFolders_.emplace_back(path, *id);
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
        checkOutsideOutputFolders(platform::pathOf(*manifest), quotedName(*manifest));
    }
}

void OutputPlanner::checkOutsideOutputFolders(const fs::path& path, const std::string& name) const {
    if (terminalFolders_.empty() && stagingFolders_.empty()) return;
    const std::optional<platform::FileIdentity> own = platform::identify(path);
    const std::vector<platform::FileIdentity> along = identitiesAlong(path);
    for (const auto& [folder, id] : terminalFolders_) {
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
        resolved_.emplace_back();
        occurrence_.push_back(1);
        return;
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(platform::pathOf(entry.path), error);
    const std::optional<platform::FileIdentity> id =
        error ? std::nullopt : platform::identify(resolved);
    if (!id) {
        const std::string why = error ? error.message() : std::strerror(errno);
        throw HostError("cannot read " + described(entry) + ": " + why);
    }
    checkOutsideOutputFolders(platform::pathOf(entry.path), described(entry));
    const unsigned occurrence = ++seen_[*id];
    resolved_.push_back(platform::textOf(resolved));
    occurrence_.push_back(occurrence);
}

std::vector<std::string> OutputPlanner::finish() {
    std::optional<fs::path> base;
    for (const std::string& resolved : resolved_) {
        if (resolved.empty()) continue;
        const fs::path folder = platform::pathOf(resolved).parent_path();
        base = base ? commonFolder(*base, folder) : folder;
    }
    std::vector<std::string> names;
    names.reserve(resolved_.size());
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
        std::string name =
            resolved_[i].empty()
                ? STDIN_OUTPUT_NAME
                : platform::textOf(platform::pathOf(resolved_[i]).lexically_relative(*base));
        if (occurrence_[i] > 1) name += OCCURRENCE_MARK + std::to_string(occurrence_[i]);
        names.push_back(std::move(name));
    }
    resolved_.clear();
    resolved_.shrink_to_fit();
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
