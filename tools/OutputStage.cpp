// OutputStage.cpp - the staging folder of `run --output DIR`, the checks --force makes before
// it replaces anything, the move of the outputs into place, and the marker file.
#include "OutputStage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "DisplayText.h"
#include "ExitCodes.h"
#include "NewFiles.h"
#include "TerminalNames.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The marker's first line: what it is, so that a file of that name the tool did not write is
// never taken for it (nor replaced).
constexpr char MARKER_HEAD[] = "ostrevel-host run outputs: --force replaces only these folders";
// The staging folder's name in DIR, completed by six characters of its own.
constexpr char STAGING_PREFIX[] = ".ostrevel-host-staging.";
// Where commit() puts an earlier run's folder aside until the new one is in place.
constexpr char EARLIER_PREFIX[] = "earlier-";

const std::vector<std::string>& terminals() {
    static const std::vector<std::string> names{TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME};
    return names;
}

std::string shown(const fs::path& path) {
    return quotedName(platform::textOf(path));
}

// The output folders the marker in `folder` records, by name, or none when there is no
// marker. Throws HostError for a marker that is not this tool's.
std::vector<std::pair<std::string, FileId>> recordedFolders(const fs::path& folder) {
    std::vector<std::pair<std::string, FileId>> recorded;
    const fs::path marker = folder / OUTPUT_MARKER_NAME;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(marker, error).type();
    if (type == fs::file_type::not_found) return recorded;
    std::ifstream stream(marker, std::ios::binary);
    std::string line;
    if (type != fs::file_type::regular || !std::getline(stream, line) || line != MARKER_HEAD) {
        throw HostError("cannot use output folder " + shown(folder) +
                        " with --force: " + shown(marker) + " is not the marker this tool writes");
    }
    while (std::getline(stream, line)) {
        std::istringstream fields(line);
        std::string name;
        FileId id;
        if (fields >> name >> id.device >> id.inode) recorded.emplace_back(name, id);
    }
    return recorded;
}

// Refuses, for --force, an output folder in DIR that the marker does not record as the
// folder an earlier run made: a file, a symlink, or a folder made since by someone else.
void checkReplaceable(const fs::path& folder) {
    const std::vector<std::pair<std::string, FileId>> recorded = recordedFolders(folder);
    for (const std::string& terminal : terminals()) {
        const fs::path path = folder / terminal;
        const std::optional<FileId> id = fileIdentity(path, false);
        if (!id) continue;  // nothing there to replace
        bool made = false;
        for (const auto& [name, madeId] : recorded) {
            made = made || (name == terminal && madeId == *id);
        }
        if (!made || !fs::is_directory(fs::symlink_status(path))) {
            throw HostError("--force replaces only folders an earlier run of this tool made, and " +
                            shown(path) + " is not one (no " + OUTPUT_MARKER_NAME +
                            " records it): move it away or choose another --output");
        }
    }
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (platform::utcParts(now, parts)) {
        (void)std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);  // fits
    }
    return text;
}

void moveOrThrow(const fs::path& from, const fs::path& to) {
    if (platform::moveFile(from, to) != 0) {
        throw HostError("cannot move " + shown(from) + " to " + shown(to) + ": " +
                        std::strerror(errno));
    }
}

}  // namespace

std::optional<FileId> fileIdentity(const fs::path& path, bool followLinks) {
    const std::optional<platform::FileIdentity> id = platform::identify(path, followLinks);
    if (!id) return std::nullopt;
    return FileId{id->volume, id->index};
}

OutputStage::OutputStage(const std::string& folder, bool force)
    : folder_(platform::pathOf(folder)) {
    std::error_code error;
    const fs::file_status status = fs::status(folder_, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        throw HostError("cannot use output folder " + folder + ": it exists and is not a folder");
    }
    if (fs::is_directory(status)) {
        const bool empty = fs::is_empty(folder_, error);
        if (error) {
            throw HostError("cannot read output folder " + folder + ": " + error.message());
        }
        if (!empty && !force) {
            throw HostError("output folder " + folder +
                            " is not empty: give --force to replace its out/ and failure/ "
                            "folders");
        }
        if (force) checkReplaceable(folder_);
    } else {
        // Made by this run a folder at a time, as the path is written, so that a failed run
        // removes exactly the folders it made, whatever `..`, `.` or symlinks the path holds.
        fs::path at = folder_.root_path();  // a drive or root is never made
        for (const fs::path& part : folder_.relative_path()) {
            at /= part;
            if (part.empty()) continue;  // a trailing slash
            std::error_code failed;
            if (fs::create_directory(at, failed)) {
                made_.push_back(at);
            } else if (failed) {
                abandon("");
                throw HostError("cannot create output folder " + folder + ": " + failed.message());
            }
        }
    }
    const std::optional<fs::path> made = platform::makeUniqueFolder(folder_, STAGING_PREFIX);
    if (!made) {
        const std::string why = std::strerror(errno);
        abandon("");
        throw HostError("cannot make a staging folder in " + folder + ": " + why);
    }
    staging_ = *made;
}

OutputStage::~OutputStage() {
    (void)abandon("");
}

void OutputStage::commit() {
    std::vector<std::pair<fs::path, fs::path>> moved;  // to undo, last first
    try {
        // Checked again: a DIR/out or DIR/failure (or a marker) put there while the run went
        // is not the tool's to replace, even in a DIR that was empty when the run began.
        checkReplaceable(folder_);
        for (const std::string& terminal : terminals()) {
            if (fileIdentity(folder_ / terminal, false)) {
                moveOrThrow(folder_ / terminal, staging_ / (EARLIER_PREFIX + terminal));
                moved.emplace_back(folder_ / terminal, staging_ / (EARLIER_PREFIX + terminal));
            }
        }
        std::string marker = std::string(MARKER_HEAD) + "\nmade " + utcNow() + " by process " +
                             std::to_string(platform::processId()) + "\n";
        for (const std::string& terminal : terminals()) {
            if (!fileIdentity(staging_ / terminal, false)) continue;
            moveOrThrow(staging_ / terminal, folder_ / terminal);
            moved.emplace_back(staging_ / terminal, folder_ / terminal);
            const std::optional<FileId> id = fileIdentity(folder_ / terminal, false);
            if (id) {
                marker += terminal + " " + std::to_string(id->device) + " " +
                          std::to_string(id->inode) + "\n";
            }
        }
        const fs::path newMarker = staging_ / OUTPUT_MARKER_NAME;
        writeNewFile(platform::textOf(newMarker),
                     std::vector<std::uint8_t>(marker.begin(), marker.end()));
        moveOrThrow(newMarker, folder_ / OUTPUT_MARKER_NAME);
    } catch (const HostError& error) {
        std::string undone;
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (platform::moveFile(move->second, move->first) != 0) {
                undone += "; " + shown(move->first) + " could not be put back from " +
                          shown(move->second) + ": " + std::strerror(errno);
            }
        }
        if (!undone.empty()) {
            done_ = true;  // the staging folder holds what could not be put back: keep it
            throw HostError(std::string(error.what()) + undone);
        }
        throw;
    }
    done_ = true;
    std::error_code error;
    fs::remove_all(staging_, error);  // the earlier run's folders, now replaced
    if (error) {
        throw HostError("the outputs are in place, but the earlier run's in " + shown(staging_) +
                        " could not be removed: " + error.message());
    }
}

std::string OutputStage::abandon(const std::string& error) noexcept {
    if (done_) return error;
    done_ = true;
    try {
        std::error_code failed;
        if (!staging_.empty()) fs::remove_all(staging_, failed);
        if (failed) {
            return error + "; the staging folder " + shown(staging_) +
                   " could not be removed: " + failed.message();
        }
        // Only empty folders go, the deepest first: what someone else put there meanwhile
        // stays.
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            (void)platform::removeEmptyFolder(*made);
        }
        std::string text = error;
        const std::string staged = platform::textOf(staging_);
        const std::string shownFolder = platform::textOf(folder_);
        for (std::size_t at = staged.empty() ? std::string::npos : text.find(staged);
             at != std::string::npos; at = text.find(staged, at)) {
            text.replace(at, staged.size(), shownFolder);
            at += shownFolder.size();
        }
        return text + "; nothing was written: " + shown(folder_) + " is as it was";
    } catch (...) {
        return error;  // no memory for the words: the error as it stands
    }
}

}  // namespace host
