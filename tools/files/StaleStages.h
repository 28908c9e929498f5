// StaleStages.h - the staging folders a stopped run left in DIR: checked against their
// journals before --force removes them, and named to a run without --force.
#ifndef OSTREVEL_TOOLS_FILES_STALESTAGES_H
#define OSTREVEL_TOOLS_FILES_STALESTAGES_H

#include <filesystem>
#include <string>

#include "OutputRecord.h"

namespace host {

// The record of the staging folder `stage` in `folder` that a stopped run left, once checked:
// it is a folder (never a link), and everything in it is what its journal lists, unchanged.
// Throws HostError naming what is not.
Record checkedStale(const std::filesystem::path& folder, const std::filesystem::path& stage);

// Removes the staging folder `stage` once it holds nothing but, `withJournal`, its journal:
// "", or why it cannot.
std::string removeEmptiedStage(const std::filesystem::path& stage, bool withJournal = true);

// The words a run without --force adds about the staging folder `stage` it found: to remove it
// when it holds only that run's files, or, when a run stopped in its commit set the earlier
// outputs aside in it, where they are.
std::string staleNote(const std::filesystem::path& stage);

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_STALESTAGES_H
