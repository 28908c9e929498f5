// StaleStages.cpp - the staging folders a stopped run left in DIR: what a run stopped in its
// commit left half moved made whole, each checked against its journal before --force removes
// it, and named to a run without --force.
#include "StaleStages.h"

#include <algorithm>
#include <cerrno>

#include "StageLayout.h"
#include "common/ExitCodes.h"

namespace host {

namespace fs = std::filesystem;

Inventory checkedStale(const fs::path& folder, const fs::path& stage) {
    const std::string name = platform::textOf(stage.filename());
    const fs::path journal = stage / JOURNAL_NAME;
    // Looked at itself first: its journal is never read through a link.
    const std::optional<platform::ItemInfo> info = platform::describeItem(stage);
    if (!info || info->kind != platform::FileInfo::Kind::folder) {
        throw HostError(platform::shownPath(folder / name) +
                        " is named as this tool's staging folders are, " +
                        "but is not a folder: move it away");
    }
    // Empty, it holds nothing of anyone's: it goes, journal or not.
    const std::optional<std::vector<std::string>> names = platform::listFolder(stage);
    if (names && names->empty()) return {};
    Inventory record;
    try {
        record = readInventory(journal, platform::textOf(journal));
    } catch (const HostError& error) {
        throw HostError(platform::shownPath(folder / name) +
                        " was left by a run that did not finish, and " + error.what() +
                        ": remove it by hand");
    }
    if (const std::optional<Stranger> stranger = firstStranger(stage, "", record, JOURNAL_NAME)) {
        throw HostError(
            platform::shownPath(folder / name) + " was left by a run that did not finish, and " +
            platform::shownPath(folder / name / platform::pathOf(stranger->path)) +
            " in it is not " + "what that run wrote (" + stranger->why + "): remove it by hand");
    }
    return record;
}

std::string removeEmptiedStage(const fs::path& stage, bool withJournal) {
    const bool journalGone =
        !withJournal || platform::removeEntry(stage / JOURNAL_NAME) == 0 || errno == ENOENT;
    if (journalGone && platform::removeEmptyFolder(stage) == 0) {
        return "";
    }
    const int error = errno;
    return "cannot remove " + platform::shownPath(stage) + ": " + platform::systemReason(error);
}

namespace {

bool isThere(const fs::path& path) {
    return platform::describeItem(path).has_value();
}

bool isKind(const fs::path& path, platform::FileInfo::Kind kind) {
    const std::optional<platform::ItemInfo> info = platform::describeItem(path);
    return info && info->kind == kind;
}

// True when the inventory file at `path` holds what `journal` lists as `name`.
bool holds(const fs::path& path, const Inventory& journal, const std::string& name) {
    const auto entry = journal.find(name);
    if (entry == journal.end() || !isKind(path, platform::FileInfo::Kind::regular)) return false;
    FileDigest digest;
    try {
        (void)readInventory(path, platform::textOf(path), &digest);
    } catch (const HostError&) {
        return false;
    }
    return digest == entry->second.digest;
}

// True when `journal` lists `name`, a folder or (the page) a file.
bool lists(const Inventory& journal, const std::string& name) {
    return journal.find(name) != journal.end();
}

// True when `path` is there as the kind `journal` lists `name` as.
bool isListedKind(const fs::path& path, const Inventory& journal, const std::string& name) {
    const auto listed = journal.find(name);
    return listed != journal.end() &&
           isKind(path, listed->second.folder ? platform::FileInfo::Kind::folder
                                              : platform::FileInfo::Kind::regular);
}

// Moves what a stopped run left, naming each place moved to, for the user.
struct Moves {
    std::string done;
    void operator()(const fs::path& from, const fs::path& to) {
        if (platform::moveFile(from, to) != 0) {
            const int error = errno;
            throw HostError("cannot move " + platform::shownPath(from) + " back to " +
                            platform::shownPath(to) + ": " + platform::systemReason(error));
        }
        done += (done.empty() ? "" : ", ") + platform::shownPath(to);
    }
};

// True when the run had passed its point of no return: one of its new outputs is in DIR.
bool pastNoReturn(const fs::path& folder, const fs::path& stage, const Inventory& journal) {
    const std::vector<std::string>& names = committedNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return lists(journal, name) && !isThere(stage / name) && isThere(folder / name);
    });
}

// Past it: the new folders still staged, unchanged, go in beside the first.
void putRestInPlace(const fs::path& folder, const fs::path& stage, const Inventory& journal,
                    Moves& move) {
    for (const std::string& terminal : committedNames()) {
        if (lists(journal, terminal) && !isThere(folder / terminal) && isThere(stage / terminal) &&
            !firstStranger(stage / terminal, terminal, journal)) {
            move(stage / terminal, folder / terminal);
        }
    }
}

// Before it: the run's own marker leaves DIR, and what it set aside goes back.
void putBack(const fs::path& folder, const fs::path& stage, const Inventory& journal, Moves& move) {
    const fs::path marker = folder / OUTPUT_MARKER_NAME;
    if (!isThere(stage / NEW_MARKER_NAME) && holds(marker, journal, NEW_MARKER_NAME)) {
        move(marker, stage / NEW_MARKER_NAME);  // the stopped run's own, not yet vouching
    }
    if (!isThere(marker) && holds(stage / EARLIER_MARKER_NAME, journal, EARLIER_MARKER_NAME)) {
        move(stage / EARLIER_MARKER_NAME, marker);
    }
    for (const std::string& terminal : committedNames()) {
        // Set aside from DIR/terminal, it goes back whatever it holds: it came from there.
        const std::string aside = EARLIER_PREFIX + terminal;
        if (!isThere(folder / terminal) && isListedKind(stage / aside, journal, aside)) {
            move(stage / aside, folder / terminal);
        }
    }
}

// recoverStopped() for the one staging folder `stage`.
std::string recoverStage(const fs::path& folder, const fs::path& stage) {
    if (!isKind(stage, platform::FileInfo::Kind::folder)) return "";
    Inventory journal;
    try {
        journal = readInventory(stage / JOURNAL_NAME, platform::textOf(stage / JOURNAL_NAME));
    } catch (const HostError&) {
        return "";  // nothing it can vouch for: named as it is by the checks that follow
    }
    Moves move;
    if (pastNoReturn(folder, stage, journal)) {
        putRestInPlace(folder, stage, journal, move);
        return move.done.empty() ? ""
                                 : "put in place " + move.done + ", the rest of the outputs of " +
                                       "a run stopped while it put them in place";
    }
    putBack(folder, stage, journal, move);
    return move.done.empty()
               ? ""
               : "put back " + move.done + ", which a run stopped while it put " +
                     "its outputs in place had set aside in " + platform::shownPath(stage);
}

}  // namespace

std::string recoverStopped(const fs::path& folder, const std::vector<std::string>& names) {
    std::string moved;
    for (const std::string& name : names) {
        if (name.rfind(STAGING_PREFIX, 0) != 0) continue;
        const std::string what = recoverStage(folder, folder / name);
        if (!what.empty()) moved += (moved.empty() ? "" : "; ") + what;
    }
    return moved;
}

std::string staleNote(const fs::path& stage) {
    std::string aside;
    for (const std::string& terminal : committedNames()) {
        const std::string name = EARLIER_PREFIX + terminal;
        if (!platform::describeItem(stage / name)) continue;
        aside += (aside.empty() ? "" : " and ") + quotedName(name);
    }
    const std::string name = quotedName(platform::textOf(stage.filename()));
    if (aside.empty()) {
        return " (and remove " + name +
               ", which a run that did not finish left, if it holds only that run's files)";
    }
    return " (" + name + ", which a run stopped while it put its outputs in place left, holds " +
           "the outputs that run replaced, as " + aside + ": --force removes them with it)";
}

}  // namespace host
