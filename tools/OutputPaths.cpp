// OutputPaths.cpp - output paths from resolved input paths, their clashes, inputs inside the
// output folders, the output folder's preparation and the writing of each output file.
#include "OutputPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>

#include "CheckedIo.h"
#include "DisplayText.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The output name of standard input's message.
constexpr char STDIN_OUTPUT_NAME[] = "stdin";
// Between an output name and the occurrence of a file given again.
constexpr char OCCURRENCE_MARK[] = "#";

// True when `path` lies inside `folder` (both resolved).
bool isInside(const fs::path& path, const fs::path& folder) {
    // Compares whole components, and the path must have at least one more. With folder /d/out,
    // /d/out/a is inside, while /d/out itself and /d/outx are not.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

// The leading components `a` and `b` share.
fs::path commonFolder(const fs::path& a, const fs::path& b) {
    // For /a/b/c and /a/b/d the result is /a/b. For /x and /y it is just the shared root "/".
    fs::path common;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y) {
        common /= *x;
    }
    return common;
}

// The entry's quoted name, followed by its `where` in brackets when that is not empty.
std::string described(const Entry& entry) {
    return quotedName(entry.name) + (entry.where.empty() ? "" : " (" + entry.where + ")");
}

}  // namespace

OutputPlanner::OutputPlanner(const std::string& folder,
                             const std::optional<std::string>& manifest) {
    // canonical fails for a folder that does not yet exist; that folder is skipped, since no input
    // can lie inside it.
    for (const std::string& terminal : {TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME}) {
        std::error_code error;
        const fs::path resolved = fs::canonical(fs::path(folder) / terminal, error);
        if (!error) terminalFolders_.push_back(resolved);
    }
    // The manifest is checked here, once. Standard input, and a path that cannot be resolved, are
    // not checked.
    if (manifest && *manifest != STDIN_NAME) {
        std::error_code error;
        const fs::path resolved = fs::canonical(*manifest, error);
        if (!error) checkOutsideOutputFolders(resolved, quotedName(*manifest));
    }
}

void OutputPlanner::checkOutsideOutputFolders(const fs::path& resolved,
                                              const std::string& name) const {
    for (const fs::path& folder : terminalFolders_) {
        if (isInside(resolved, folder)) {
            throw HostError(name + " lies inside the output folder " + quotedName(folder.string()) +
                            ", which this run would clear or write: choose another --output");
        }
    }
}

void OutputPlanner::add(const Entry& entry) {
    if (entry.path == STDIN_NAME) {
        // An empty resolved path marks standard input, which finish names "stdin".
        resolved_.emplace_back();
        occurrence_.push_back(1);
        return;
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(entry.path, error);
    struct stat info {};
    // stat gives the device and inode, so one file reached through different names is counted as
    // the same file.
    if (error || stat(resolved.c_str(), &info) != 0) {
        const std::string why = error ? error.message() : std::strerror(errno);
        throw HostError("cannot read " + described(entry) + ": " + why);
    }
    checkOutsideOutputFolders(resolved, described(entry));
    // The count per file numbers its occurrences. The same file given three times is named "a",
    // "a#2" and "a#3".
    const unsigned occurrence = ++seen_[{static_cast<std::uintmax_t>(info.st_dev),
                                         static_cast<std::uintmax_t>(info.st_ino)}];
    resolved_.push_back(resolved.string());
    occurrence_.push_back(occurrence);
}

std::vector<std::string> OutputPlanner::finish() {
    // The base is the common folder of every non-standard-input parent. If every entry is standard
    // input, the base stays empty and is never dereferenced.
    std::optional<fs::path> base;
    for (const std::string& resolved : resolved_) {
        if (resolved.empty()) continue;
        const fs::path folder = fs::path(resolved).parent_path();
        // For example, /in/x/a.bin and /in/y/b.bin give the base /in and the names x/a.bin and
        // y/b.bin.
        base = base ? commonFolder(*base, folder) : folder;
    }
    std::vector<std::string> names;
    names.reserve(resolved_.size());
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
        std::string name = resolved_[i].empty()
                               ? STDIN_OUTPUT_NAME
                               : fs::path(resolved_[i]).lexically_relative(*base).string();
        if (occurrence_[i] > 1) name += OCCURRENCE_MARK + std::to_string(occurrence_[i]);
        names.push_back(std::move(name));
    }
    // Releases the resolved paths, which are no longer needed once the names are built.
    resolved_.clear();
    resolved_.shrink_to_fit();
    // A clash: the same path twice, or a path that another needs as a folder.
    std::set<std::string> all;
    for (const std::string& name : names) {
        // A file named "stdin" in the base folder would clash here with standard input's name.
        if (!all.insert(name).second) {
            throw HostError("two inputs would be written to the same output path " +
                            quotedName(name) + ": rename one");
        }
    }
    for (const std::string& name : names) {
        // Each prefix before a '/' is tested. With names "a" and "a/b", "a" would have to be both
        // a file and a folder.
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

void prepareOutputFolder(const std::string& folder, bool force) {
    std::error_code error;
    // With an error_code, a missing folder yields a not-found status instead of throwing. Both
    // tests below are then false, and the folder is created at 658.
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        throw HostError("cannot use output folder " + folder + ": it exists and is not a folder");
    }
    if (fs::is_directory(status)) {
        const bool empty = fs::is_empty(folder, error);
        if (error) {
            throw HostError("cannot read output folder " + folder + ": " + error.message());
        }
        if (!empty && !force) {
            throw HostError("output folder " + folder +
                            " is not empty: give --force to replace its out/ and failure/ "
                            "folders");
        }
        // Only out/ and failure/ are removed; anything else in the folder stays.
        for (const std::string& terminal : {TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME}) {
            fs::remove_all(fs::path(folder) / terminal, error);
            if (error) {
                throw HostError("cannot clear " + (fs::path(folder) / terminal).string() + ": " +
                                error.message());
            }
        }
    }
    // This does nothing for a folder that already exists.
    fs::create_directories(folder, error);
    if (error) {
        throw HostError("cannot create output folder " + folder + ": " + error.message());
    }
}

void writeOutput(const fs::path& path, const std::vector<std::uint8_t>& body) {
    std::error_code error;
    // The output name may hold subfolders, such as x/a.bin, so those subfolders are made first.
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw HostError("cannot create folder " + path.parent_path().string() + ": " +
                        error.message());
    }
    writeNewFile(path.string(), body);
}

// Relies on entry.outputName having been given beforehand.
fs::path outputPath(const std::string& folder, const Entry& entry, const std::string& terminal) {
    return fs::path(folder) / terminal / entry.outputName;
}

}  // namespace host
