// StaleStages.cpp - the staging folders a stopped run left in DIR: checked against their
// journals before --force removes them, and named to a run without --force.
#include "StaleStages.h"

#include <cerrno>

#include "StageLayout.h"
#include "common/ExitCodes.h"

namespace host {

namespace fs = std::filesystem;

Record checkedStale(const fs::path& folder, const fs::path& stage) {
    const std::string name = platform::textOf(stage.filename());
    const fs::path journal = stage / JOURNAL_NAME;
    // Looked at itself first: its journal is never read through a link.
    const std::optional<platform::EntryInfo> info = platform::describeEntry(stage);
    if (!info || info->kind != platform::FileInfo::Kind::folder) {
        throw HostError(platform::shownPath(folder / name) +
                        " is named as this tool's staging folders are, " +
                        "but is not a folder: move it away");
    }
    // Empty, it holds nothing of anyone's: it goes, journal or not.
    const std::optional<std::vector<std::string>> names = platform::listFolder(stage);
    if (names && names->empty()) return {};
    Record record;
    try {
        record = readRecord(journal, platform::textOf(journal));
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

std::string staleNote(const fs::path& stage) {
    std::string aside;
    for (const std::string& terminal : committedNames()) {
        const std::string name = EARLIER_PREFIX + terminal;
        if (!platform::describeEntry(stage / name)) continue;
        aside += (aside.empty() ? "" : " and ") + quotedName(name);
    }
    const std::string name = quotedName(platform::textOf(stage.filename()));
    if (aside.empty()) {
        return " (and remove " + name +
               ", which a run that did not finish left, if it holds only that run's files)";
    }
    return " (" + name + ", which a run stopped while it put its outputs in place left, holds " +
           "the earlier outputs as " + aside + ": move them back, or give --force to replace them)";
}

}  // namespace host
