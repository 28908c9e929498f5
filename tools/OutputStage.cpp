// OutputStage.cpp - the lock and staging folder of `run --output DIR`, the checks --force makes
// before it removes anything, the move of the outputs into place, and the removal of what the
// run, an earlier run or a stopped run wrote, by their records.
#include "OutputStage.h"

#include <cerrno>
#include <ctime>
#include <utility>

#include "DisplayText.h"
#include "ExitCodes.h"
#include "NewFiles.h"
#include "SystemCalls.h"
#include "TerminalNames.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The staging folder's name in DIR, completed by six characters of its own.
constexpr char STAGING_PREFIX[] = ".ostrevel-host-staging.";
constexpr char STAGING_SUFFIX_FORM[] = "XXXXXX";
// Where the system cannot lock a folder, the file in DIR that is the lock.
constexpr char LOCK_NAME[] = ".ostrevel-host-lock";
// In the staging folder: the run's record as it writes, the marker it will leave, and where
// commit() sets the earlier run's folders and marker aside until the new ones are in place.
// The journal bears the marker's name: it is the marker to be, and an error naming it shows it
// as DIR's.
constexpr const char* JOURNAL_NAME = OUTPUT_MARKER_NAME;
constexpr char NEW_MARKER_NAME[] = "marker";
constexpr char EARLIER_PREFIX[] = "earlier-";
constexpr char EARLIER_MARKER_NAME[] = "earlier-marker";

const std::vector<std::string>& terminals() {
    static const std::vector<std::string> names{TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME};
    return names;
}

std::string shown(const fs::path& path) {
    return quotedName(platform::textOf(path));
}

bool isThere(const fs::path& path) {
    return platform::describeEntry(path).has_value();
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
        const int error = errno;
        throw HostError("cannot move " + shown(from) + " to " + shown(to) + ": " +
                        systemReason(error));
    }
}

HostError notTheTools(const fs::path& folder, const Stranger& stranger) {
    return HostError("--force removes only what this tool wrote, unchanged since, and " +
                     shown(folder / platform::pathOf(stranger.path)) + " is not (" + stranger.why +
                     "): move it away or choose another --output");
}

// The record of the staging folder `stage` a stopped run left, once checked: everything in it
// is what its journal lists, unchanged. Throws HostError naming what is not.
Record checkedStale(const fs::path& folder, const fs::path& stage) {
    const std::string name = platform::textOf(stage.filename());
    const fs::path journal = stage / JOURNAL_NAME;
    Record record;
    try {
        record = readRecord(journal, platform::textOf(journal));
    } catch (const HostError& error) {
        throw HostError(shown(folder / name) + " was left by a run that did not finish, and " +
                        error.what() + ": remove it by hand");
    }
    if (const std::optional<Stranger> stranger = firstStranger(stage, "", record, JOURNAL_NAME)) {
        throw HostError(shown(folder / name) + " was left by a run that did not finish, and " +
                        shown(folder / name / platform::pathOf(stranger->path)) + " in it is not " +
                        "what that run wrote (" + stranger->why + "): remove it by hand");
    }
    return record;
}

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
    std::size_t longestTerminal = 0;
    for (const std::string& terminal : terminals()) {
        longestTerminal = std::max(longestTerminal, terminal.size());
    }
    const std::string aside = std::string(EARLIER_PREFIX) + std::string(longestTerminal, 'x');
    const std::size_t head =
        platform::textOf(dir / (std::string(STAGING_PREFIX) + STAGING_SUFFIX_FORM) / aside).size();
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

OutputStage::OutputStage(const std::string& folder, bool force)
    : folder_(platform::pathOf(folder)), force_(force) {
    const std::optional<platform::FileInfo> info = platform::describeName(folder);
    if (info && info->kind != platform::FileInfo::Kind::folder) {
        throw HostError("cannot use output folder " + quotedName(folder) +
                        ": it exists and is not a folder");
    }
    if (!info) {
        // Made by this run a folder at a time, as the path is written, so that a failed run
        // removes exactly the folders it made, whatever `..`, `.` or symlinks the path holds.
        fs::path at = folder_.root_path();  // a drive or root is never made
        for (const fs::path& part : folder_.relative_path()) {
            at /= part;
            if (part.empty()) continue;  // a trailing slash
            if (platform::makeFolder(at) == 0) {
                made_.push_back(at);
            } else if (errno != EEXIST) {
                const int error = errno;
                (void)abandon("");
                throw HostError("cannot create output folder " + quotedName(folder) + ": " +
                                systemReason(error));
            }
        }
    }
    // One run at a time: taken before DIR is looked at, so that what is checked stays so.
    lock_ = platform::lockFolder(folder_, LOCK_NAME);
    if (lock_ < 0) {
        const int error = errno;
        (void)abandon("");
        if (error == EWOULDBLOCK) {
            throw HostError("output folder " + quotedName(folder) +
                            " is in use by another run of this tool: wait for it to end, or "
                            "choose another --output");
        }
        throw HostError("cannot lock output folder " + quotedName(folder) + ": " +
                        systemReason(error));
    }
    try {
        checkEarlier();
    } catch (...) {
        (void)abandon("");
        throw;
    }
    const std::optional<fs::path> stage = platform::makeUniqueFolder(folder_, STAGING_PREFIX);
    if (!stage) {
        const int error = errno;
        (void)abandon("");
        throw HostError("cannot make a staging folder in " + quotedName(folder) + ": " +
                        systemReason(error));
    }
    staging_ = *stage;
    try {
        journal_ = std::make_unique<OutputFile>(platform::textOf(staging_ / JOURNAL_NAME));
        journal_->write(recordHead(utcNow(), platform::processId()));
    } catch (const HostError& error) {
        throw HostError(abandon(error.what()));
    }
}

OutputStage::~OutputStage() {
    (void)abandon("");
}

// DIR as the run finds it: empty (but for the lock), or with --force holding only what
// earlier runs' records vouch for.
void OutputStage::checkEarlier() {
    const std::string folder = platform::textOf(folder_);
    const std::optional<std::vector<std::string>> names = platform::listFolder(folder_);
    if (!names) {
        const int error = errno;
        throw HostError("cannot read output folder " + quotedName(folder) + ": " +
                        systemReason(error));
    }
    std::vector<std::string> stale;
    bool empty = true;
    for (const std::string& name : *names) {
        if (name == LOCK_NAME) continue;
        empty = false;
        if (name.rfind(STAGING_PREFIX, 0) == 0) stale.push_back(name);
    }
    if (empty) return;
    if (!force_) {
        std::string text = "output folder " + quotedName(folder) +
                           " is not empty: give --force to replace its out/ and failure/ folders";
        if (!stale.empty()) {
            text += " (and remove " + quotedName(stale.front()) +
                    ", which a run that did not finish left, if it holds only that run's files)";
        }
        throw HostError(text);
    }
    const fs::path marker = folder_ / OUTPUT_MARKER_NAME;
    Record earlier;
    if (isThere(marker)) earlier = readRecord(marker, platform::textOf(marker));
    for (const std::string& terminal : terminals()) {
        if (const std::optional<Stranger> stranger =
                firstStranger(folder_ / terminal, terminal, earlier)) {
            throw notTheTools(folder_, *stranger);
        }
    }
    for (const std::string& name : stale) {
        (void)checkedStale(folder_, folder_ / name);
        stale_.push_back(folder_ / name);
    }
}

void OutputStage::journal(const std::string& relative, const RecordedEntry& entry) {
    pending_ += recordLine(relative, entry);
    journal_->write(pending_);
    pending_.clear();
}

std::string OutputStage::place(const std::string& relative) {
    fs::path at = staging_;
    std::string path;
    const fs::path parts = platform::pathOf(relative).parent_path();
    for (const fs::path& part : parts) {
        at /= part;
        path += (path.empty() ? "" : "/") + platform::textOf(part);
        if (written_.count(path) != 0) continue;
        if (platform::makeFolder(at) != 0) {
            const int error = errno;
            throw HostError("cannot create folder " + shown(at) + ": " + systemReason(error));
        }
        RecordedEntry entry;
        entry.folder = true;
        written_[path] = entry;
        pending_ += recordLine(path, entry);  // journaled with the file, in one write
    }
    return platform::textOf(staging_ / platform::pathOf(relative));
}

void OutputStage::wrote(const std::string& relative, const FileDigest& digest) {
    RecordedEntry entry;
    entry.digest = digest;
    written_[relative] = entry;
    journal(relative, entry);
}

void OutputStage::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    wrote(relative, writeNewFile(place(relative), bytes));
}

void OutputStage::commit() {
    std::vector<std::pair<fs::path, fs::path>> moved;  // to undo, last first
    Record earlier;
    bool hadMarker = false;
    try {
        const fs::path marker = folder_ / OUTPUT_MARKER_NAME;
        FileDigest markerDigest;
        hadMarker = isThere(marker);
        if (hadMarker) earlier = readRecord(marker, platform::textOf(marker), &markerDigest);
        // The earlier run's folders are set aside, out of every other process's way, and
        // checked there: what is removed is what was checked. A folder put in DIR while the
        // run went is not the tool's to remove, even in a DIR that was empty at the start.
        for (const std::string& terminal : terminals()) {
            if (!isThere(folder_ / terminal)) continue;
            const std::string aside = EARLIER_PREFIX + terminal;
            // Journaled, in one write, before they move: a run stopped from here on leaves
            // a staging folder whose journal lists them.
            for (const auto& [path, entry] : earlier) {
                if (path == terminal || path.rfind(terminal + "/", 0) == 0) {
                    pending_ += recordLine(aside + path.substr(terminal.size()), entry);
                }
            }
            journal_->write(pending_);
            pending_.clear();
            moveOrThrow(folder_ / terminal, staging_ / aside);
            moved.emplace_back(folder_ / terminal, staging_ / aside);
            if (const std::optional<Stranger> stranger =
                    firstStranger(staging_ / aside, terminal, earlier)) {
                throw notTheTools(folder_, *stranger);
            }
        }
        // The marker first, then the folders it records: a run stopped between the two leaves
        // a marker that vouches for nothing missing, and its staging folder's journal still
        // lists what the staging folder holds.
        std::string text = recordHead(utcNow(), platform::processId());
        for (const auto& [path, entry] : written_) text += recordLine(path, entry);
        const fs::path newMarker = staging_ / NEW_MARKER_NAME;
        RecordedEntry markerEntry;
        markerEntry.digest = writeNewFile(platform::textOf(newMarker),
                                          std::vector<std::uint8_t>(text.begin(), text.end()));
        journal(NEW_MARKER_NAME, markerEntry);
        if (hadMarker) {
            RecordedEntry earlierMarker;
            earlierMarker.digest = markerDigest;
            journal(EARLIER_MARKER_NAME, earlierMarker);
            moveOrThrow(marker, staging_ / EARLIER_MARKER_NAME);
            moved.emplace_back(marker, staging_ / EARLIER_MARKER_NAME);
        }
        moveOrThrow(newMarker, marker);
        moved.emplace_back(newMarker, marker);
        for (const std::string& terminal : terminals()) {
            if (written_.count(terminal) == 0) continue;
            moveOrThrow(staging_ / terminal, folder_ / terminal);
            moved.emplace_back(staging_ / terminal, folder_ / terminal);
        }
    } catch (const HostError& error) {
        std::string undone;
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (platform::moveFile(move->second, move->first) != 0) {
                const int failed = errno;
                undone += "; " + shown(move->first) + " could not be put back from " +
                          shown(move->second) + ": " + systemReason(failed);
            }
        }
        if (!undone.empty()) {
            done_ = true;  // the staging folder holds what could not be put back: keep it
            journal_.reset();
            release();
            throw HostError(std::string(error.what()) + undone);
        }
        throw;
    }
    done_ = true;
    removeReplaced(earlier, hadMarker);
}

// After the commit: what the earlier run wrote, checked when it was set aside, the staging
// folder, stopped runs' staging folders by their journals, and the folders this run made on
// the way to DIR that hold nothing (`new/..` in `new/../res`).
void OutputStage::removeReplaced(const Record& earlier, bool hadMarker) {
    std::string failed;
    const auto note = [&failed](const std::string& why) {
        if (failed.empty()) failed = why;
    };
    for (const std::string& terminal : terminals()) {
        note(removeRecorded(staging_ / (EARLIER_PREFIX + terminal), terminal, earlier));
    }
    if (hadMarker && platform::removeEntry(staging_ / EARLIER_MARKER_NAME) != 0) {
        const int error = errno;
        note("cannot remove " + shown(staging_ / EARLIER_MARKER_NAME) + ": " + systemReason(error));
    }
    try {
        journal_->close();
    } catch (const HostError& error) {
        note(error.what());
    }
    journal_.reset();
    if (platform::removeEntry(staging_ / JOURNAL_NAME) != 0 ||
        platform::removeEmptyFolder(staging_) != 0) {
        const int error = errno;
        note("cannot remove " + shown(staging_) + ": " + systemReason(error));
    }
    for (const fs::path& stage : stale_) {
        try {
            const Record record = checkedStale(folder_, stage);
            note(removeRecorded(stage, "", record, JOURNAL_NAME));
            if (platform::removeEntry(stage / JOURNAL_NAME) != 0 ||
                platform::removeEmptyFolder(stage) != 0) {
                const int error = errno;
                note("cannot remove " + shown(stage) + ": " + systemReason(error));
            }
        } catch (const HostError& error) {
            note(error.what());
        }
    }
    release();
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        (void)platform::removeEmptyFolder(*made);  // DIR holds the marker: it and its own stay
    }
    if (!failed.empty()) {
        throw HostError("the outputs are in place, but what they replace was not all removed: " +
                        failed);
    }
}

void OutputStage::release() noexcept {
    if (lock_ >= 0) platform::unlockFolder(lock_);
    lock_ = -1;
}

std::string OutputStage::abandon(const std::string& error) noexcept {
    if (done_) return error;
    done_ = true;
    try {
        std::string failed;
        journal_.reset();  // not closed: its file goes
        if (!staging_.empty()) failed = removeRecorded(staging_, "", written_);
        release();
        if (!failed.empty()) {
            return error + "; the staging folder " + shown(staging_) +
                   " could not be removed: " + failed;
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
        release();
        return error;  // no memory for the words: the error as it stands
    }
}

}  // namespace host
