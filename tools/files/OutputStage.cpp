// OutputStage.cpp - the lock and staging folder of `run --output DIR`, the checks --force makes,
// the move into place, and the removal of what a run wrote, by its inventory.
#include "OutputStage.h"

#include <cerrno>
#include <utility>

#include "NewFiles.h"
#include "OutputLimits.h"
#include "StageLayout.h"
#include "StaleStages.h"
#include "UndoableMoves.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"

namespace host {
namespace {

namespace fs = std::filesystem;

bool isThere(const fs::path& path) {
    return platform::describeItem(path).has_value();
}

std::vector<std::string> listedOrThrow(const fs::path& folder) {
    std::optional<std::vector<std::string>> names = platform::listFolder(folder);
    if (!names) {
        const int error = errno;
        throw HostError("cannot read output folder " + platform::shownPath(folder) + ": " +
                        platform::systemReason(error));
    }
    return *names;
}

HostError notTheTools(const fs::path& folder, const Stranger& stranger) {
    // NOLINTNEXTLINE(modernize-return-braced-init-list): the constructor is explicit
    return HostError("--force removes only what this tool wrote, unchanged since, and " +
                     platform::shownPath(folder / platform::pathOf(stranger.path)) + " is not (" +
                     stranger.why + "): move it away or choose another --output");
}

}  // namespace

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
        auto [at, parts] = platform::splitRoot(folder_);  // a drive, root or share is never made
        for (const fs::path& part : parts) {
            at /= part;
            if (platform::makeFolder(at) == 0) {
                made_.push_back(at);
            } else if (errno != EEXIST) {
                const int error = errno;
                (void)abandon("");
                throw HostError("cannot create output folder " + quotedName(folder) + ": " +
                                platform::systemReason(error));
            }
        }
    }
    // One run at a time: taken before DIR is looked at, so that what is checked stays so.
    lock_ = platform::lockFolder(folder_, LOCK_NAME);
    if (lock_ < 0) {
        const int error = errno;
        made_.clear();  // DIR is the other run's now, even if this run made it: it stays
        (void)abandon("");
        if (error == EWOULDBLOCK) {
            throw HostError("output folder " + quotedName(folder) +
                            " is in use by another run of this tool, which holds its lock " +
                            platform::shownPath(folder_ / LOCK_NAME) +
                            ": wait for it to end, or choose another --output");
        }
        if (error == EEXIST) {
            throw HostError(platform::shownPath(folder_ / LOCK_NAME) +
                            " is not a lock file of this tool (only an empty file is): move it "
                            "away, or choose another --output");
        }
        throw HostError("cannot lock output folder " + quotedName(folder) + ": " +
                        platform::systemReason(error));
    }
    try {
        checkEarlier();
    } catch (const std::exception& error) {
        (void)abandon("");
        if (recovered_.empty()) throw;
        throw HostError(recovered_ + "; " + error.what());  // DIR is not as it was found
    }
    const std::optional<fs::path> stage = platform::makeUniqueFolder(folder_, STAGING_PREFIX);
    if (!stage) {
        const int error = errno;
        (void)abandon("");
        throw HostError("cannot make a staging folder in " + quotedName(folder) + ": " +
                        platform::systemReason(error));
    }
    staging_ = *stage;
    try {
        journal_ = std::make_unique<OutputFile>(platform::textOf(staging_ / JOURNAL_NAME));
        journal_->write(inventoryHeadNow());
    } catch (const HostError& error) {
        throw HostError(abandon(error.what()));
    }
}

OutputStage::~OutputStage() {
    (void)abandon("");
}

// DIR as the run finds it: empty (but for the lock), or with --force holding only what
// earlier runs' inventories vouch for.
void OutputStage::checkEarlier() {
    const std::string folder = platform::textOf(folder_);
    std::vector<std::string> names = listedOrThrow(folder_);
    // A run stopped in its commit may have left DIR without whole outputs: they are made whole
    // first, and DIR is then checked as it is.
    recovered_ = recoverStopped(folder_, names);
    if (!recovered_.empty()) names = listedOrThrow(folder_);
    std::vector<std::string> stale;
    bool empty = true;
    for (const std::string& name : names) {
        refuseTwin(folder_, name);
        if (name == LOCK_NAME) continue;
        empty = false;
        if (name.rfind(STAGING_PREFIX, 0) == 0) stale.push_back(name);
    }
    if (empty) return;
    if (!force_) {
        std::string text = "output folder " + quotedName(folder) +
                           " is not empty: give --force to replace its out/ and failure/ folders";
        if (!stale.empty()) text += staleNote(folder_ / stale.front());
        throw HostError(text);
    }
    const fs::path marker = folder_ / OUTPUT_MARKER_NAME;
    Inventory earlier;
    if (isThere(marker)) earlier = readInventory(marker, platform::textOf(marker));
    try {
        std::vector<std::string> files;  // the earlier files below out/ and failure/
        for (const auto& [path, entry] : earlier) {
            const std::size_t slash = path.find('/');
            if (!entry.folder && slash != std::string::npos)
                files.push_back(path.substr(slash + 1));
        }
        checkOutputPaths(folder, files);
    } catch (const HostError& error) {
        throw HostError(std::string("the earlier run's outputs cannot be set aside: ") +
                        error.what());
    }
    for (const std::string& terminal : committedNames()) {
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

void OutputStage::journal(const std::string& relative, const InventoryItem& entry) {
    pending_ += inventoryLine(relative, entry);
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
            throw HostError("cannot create folder " + platform::shownPath(at) + ": " +
                            platform::systemReason(error));
        }
        InventoryItem entry;
        entry.folder = true;
        written_[path] = entry;
        pending_ += inventoryLine(path, entry);  // journaled with the file, in one write
    }
    return platform::textOf(staging_ / platform::pathOf(relative));
}

void OutputStage::wrote(const std::string& relative, const FileDigest& digest) {
    InventoryItem entry;
    entry.digest = digest;
    written_[relative] = entry;
    journal(relative, entry);
}

void OutputStage::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    wrote(relative, writeNewFile(place(relative), bytes));
}

void OutputStage::commit() {
    committing_ = true;
    UndoableMoves moved;  // to undo, last first
    Inventory earlier;
    bool hadMarker = false;
    try {
        const fs::path marker = folder_ / OUTPUT_MARKER_NAME;
        FileDigest markerDigest;
        hadMarker = isThere(marker);
        if (hadMarker) earlier = readInventory(marker, platform::textOf(marker), &markerDigest);
        // The earlier run's folders are set aside, out of every other process's way, and
        // checked there: what is removed is what was checked. A folder put in DIR while the
        // run went is not the tool's to remove, even in a DIR that was empty at the start.
        for (const std::string& terminal : committedNames()) {
            // Nothing is final until a new folder is in place: a stop puts back what was set
            // aside, as a failure does.
            platform::stopIfInterrupted();
            if (!isThere(folder_ / terminal)) continue;
            const std::string aside = EARLIER_PREFIX + terminal;
            // Journaled, in one write, before they move: a run stopped from here on leaves
            // a staging folder whose journal lists them.
            for (const auto& [path, entry] : earlier) {
                if (path == terminal || path.rfind(terminal + "/", 0) == 0) {
                    pending_ += inventoryLine(aside + path.substr(terminal.size()), entry);
                }
            }
            journal_->write(pending_);
            pending_.clear();
            moveOrThrow(folder_ / terminal, staging_ / aside, moved);
            if (const std::optional<Stranger> stranger =
                    firstStranger(staging_ / aside, terminal, earlier)) {
                throw notTheTools(folder_, *stranger);
            }
        }
        // The marker first, then the folders it inventories: a run stopped between the two leaves
        // a marker that vouches for nothing missing, and its staging folder's journal still
        // lists what the staging folder holds.
        std::string text = inventoryHeadNow();
        for (const auto& [path, entry] : written_) text += inventoryLine(path, entry);
        const fs::path newMarker = staging_ / NEW_MARKER_NAME;
        InventoryItem markerEntry;
        markerEntry.digest = writeNewFile(platform::textOf(newMarker),
                                          std::vector<std::uint8_t>(text.begin(), text.end()));
        written_[NEW_MARKER_NAME] = markerEntry;  // so that an abandoned commit removes it
        journal(NEW_MARKER_NAME, markerEntry);
        if (hadMarker) {
            InventoryItem earlierMarker;
            earlierMarker.digest = markerDigest;
            journal(EARLIER_MARKER_NAME, earlierMarker);
            moveOrThrow(marker, staging_ / EARLIER_MARKER_NAME, moved);
        }
        moveOrThrow(newMarker, marker, moved);
        // The point of no return: from the first new folder's move on, a stop lets the run
        // finish (the next run would put the rest in place, StaleStages).
        platform::stopIfInterrupted();  // the last
        for (const std::string& terminal : committedNames()) {
            if (written_.count(terminal) == 0) continue;
            moveOrThrow(staging_ / terminal, folder_ / terminal, moved);
        }
    } catch (const HostError& error) {
        std::string undone = undoMoves(moved);
        if (undone.empty()) throw;
        done_ = true;  // the staging folder holds what could not be put back: keep it, and its
        try {          // journal, closed, that lists all it holds for the next run to vouch for
            (void)journal_->close();  // kept with the staging folder
        } catch (const HostError& failed) {
            undone += std::string("; ") + failed.what();
        }
        journal_.reset();
        release();
        const std::string text = std::string(error.what()) + undone;
        if (const auto* stop = dynamic_cast<const Interrupted*>(&error)) {
            throw Interrupted(stop->signal(), text);  // a stop stays one, with its exit code
        }
        throw HostError(text);
    }
    done_ = true;
    removeReplaced(earlier, hadMarker);
}

// After the commit: what the earlier run wrote, checked when it was set aside, the staging
// folder, stopped runs' staging folders by their journals, and the folders this run made on
// the way to DIR that hold nothing (`new/..` in `new/../res`).
void OutputStage::removeReplaced(const Inventory& earlier, bool hadMarker) {
    std::string failed;
    const auto note = [&failed](const std::string& why) {
        if (failed.empty()) failed = why;
    };
    for (const std::string& terminal : committedNames()) {
        note(removeRecorded(staging_ / (EARLIER_PREFIX + terminal), terminal, earlier));
    }
    if (hadMarker && removeVouchedFile(staging_ / EARLIER_MARKER_NAME) != 0) {
        const int error = errno;
        note("cannot remove " + platform::shownPath(staging_ / EARLIER_MARKER_NAME) + ": " +
             platform::systemReason(error));
    }
    try {
        journal_->close();
    } catch (const HostError& error) {
        note(error.what());
    }
    journal_.reset();
    // The journal goes only with the rest: a staging folder left holds what it lists, for the
    // next --force to remove.
    if (failed.empty()) note(removeEmptiedStage(staging_));
    for (const fs::path& stage : stale_) {
        try {
            const Inventory record = checkedStale(folder_, stage);
            note(removeRecorded(stage, "", record, JOURNAL_NAME));
            note(removeEmptiedStage(stage));
        } catch (const HostError& error) {
            note(error.what());
        }
    }
    removeMadeFolders();  // DIR holds the marker: it and the folders above it stay
    if (!failed.empty()) {
        throw HostError("the outputs are in place, but what they replace was not all removed: " +
                        failed);
    }
}

// Only empty folders go, the deepest first, so that what someone else put there meanwhile
// stays; and only while the run holds DIR, so that a DIR another run holds is never removed
// from under it. Then DIR is let go.
void OutputStage::removeMadeFolders() noexcept {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        if (platform::removeEmptyFolder(*made) != 0 && made == made_.rbegin() && lock_ >= 0) {
            release();  // Windows' lock is a file in DIR, which goes with the lock
            (void)platform::removeEmptyFolder(*made);
        }
    }
    release();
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
        // The journal goes last, so that a run stopped while it unwinds leaves a staging
        // folder that still lists what it holds.
        if (!staging_.empty()) failed = removeRecorded(staging_, "", written_, JOURNAL_NAME);
        if (journal_ && !failed.empty()) {
            try {
                (void)journal_->close();  // kept: it lists what is left
            } catch (const HostError&) {  // what is left is then named for removal by hand
            }
        }
        journal_.reset();  // not closed: its file goes
        if (!staging_.empty() && failed.empty()) failed = removeEmptiedStage(staging_, false);
        if (!failed.empty()) {
            release();
            return error + "; the staging folder " + platform::shownPath(staging_) +
                   " could not be removed: " + failed;
        }
        removeMadeFolders();
        // While the run writes, the staging folder stands for DIR; a failed commit's error
        // names the paths as they were.
        const std::string text =
            committing_ || staging_.empty()
                ? error
                : replacedAll(error, platform::textOf(staging_), platform::textOf(folder_));
        return text + "; nothing was written: " + platform::shownPath(folder_) + " is as it was";
    } catch (...) {
        release();
        return error;  // no memory for the words: the error as it stands
    }
}

}  // namespace host
