// StaleStages.h - the staging folders a stopped run left in DIR: what a run stopped in its
// commit left half moved made whole, each checked against its journal before --force removes
// it, and named to a run without --force.
#ifndef OSTREVEL_TOOLS_FILES_STALESTAGES_H
#define OSTREVEL_TOOLS_FILES_STALESTAGES_H

#include <filesystem>
#include <string>
#include <vector>

#include "OutputInventory.h"

namespace host {

// The inventory of the staging folder `stage` in `folder` that a stopped run left, once checked:
// it is a folder (never a link), and everything in it is what its journal lists, unchanged.
// Throws HostError naming what is not.
Inventory checkedStale(const std::filesystem::path& folder, const std::filesystem::path& stage);

// Removes the staging folder `stage` once it holds nothing but, `withJournal`, its journal:
// "", or why it cannot.
std::string removeEmptiedStage(const std::filesystem::path& stage, bool withJournal = true);

// Undoes, for each staging folder among `names` (the entries of DIR, `folder`), what the run
// that left it did to DIR before it was stopped in its commit, by its journal, so that DIR holds
// whole outputs again: when one of its new output folders is already in DIR, the rest it had
// staged (unchanged since) go in beside it; otherwise the earlier run's folders and marker it
// set aside go back where DIR lacks them, and its own marker, found in DIR, goes back into the
// staging folder. Nothing else is moved and nothing removed. Returns what was moved, worded
// for the user ("" when nothing). Throws HostError naming what could not be moved.
std::string recoverStopped(const std::filesystem::path& folder,
                           const std::vector<std::string>& names);

// The words a run without --force adds about the staging folder `stage` it found: to remove it
// when it holds only that run's files, or, when a run stopped in its commit, past its point of
// no return, holds the outputs it replaced, that --force removes them.
std::string staleNote(const std::filesystem::path& stage);

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_STALESTAGES_H
