// OutputInventory.h - the inventory of what one run of `run --output DIR` wrote: every folder it
// made and every file, with the file's size and content hash. The run keeps it as a journal in its
// staging folder, line by line as it writes, and leaves it in DIR as the marker. It is what
// --force checks a folder against before removing anything: only what an inventory lists, and
// unchanged since, is ever removed.
#ifndef OSTREVEL_TOOLS_FILES_OUTPUTINVENTORY_H
#define OSTREVEL_TOOLS_FILES_OUTPUTINVENTORY_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "ContentHash.h"

namespace host {

// The marker a run leaves in DIR, and the journal in its staging folder.
inline constexpr char OUTPUT_MARKER_NAME[] = ".ostrevel-host-run";

// One thing a run wrote, by its path below the inventory's folder ('/' between parts).
struct InventoryItem {
    bool folder = false;
    FileDigest digest;  // a file's
};
using Inventory = std::map<std::string, InventoryItem>;

// The inventory's first lines: what it is (a file that does not start so is never taken for
// one), then when and by which process it was made.
std::string inventoryHead(const std::string& utcTime, long process);
// The head of an inventory this process makes now.
std::string inventoryHeadNow();
// The line that inventories `path`.
std::string inventoryLine(const std::string& path, const InventoryItem& entry);

// Reads the inventory at `path`, shown in errors as `shown`: only a regular file (a link is not
// followed, a FIFO never waited on) of at most INVENTORY_LIMIT_BYTES whose first line is the
// tool's. Throws HostError naming it otherwise. `digest`, when given, gets the file's own.
inline constexpr std::uint64_t INVENTORY_LIMIT_BYTES = std::uint64_t{1} << 30U;
Inventory readInventory(const std::filesystem::path& path, const std::string& shown,
                        FileDigest* digest = nullptr);

// What a check found that an inventory does not vouch for: its path (below the inventory's folder)
// and why.
struct Stranger {
    std::string path;
    std::string why;
};
// Checks the folder `root`, recorded as `prefix` (empty for the inventory's own folder), and all
// below it against `inventory`: every folder must be one it lists as a folder, every file a
// regular file it lists with the same size and hash; a link, a FIFO or a device never is.
// Entries named `skip` in `root` itself are not looked at. A `root` that is not a folder, where
// the inventory lists a file or nothing, is checked as a file. The first that fails, in name
// order, or nothing.
std::optional<Stranger> firstStranger(const std::filesystem::path& root, const std::string& prefix,
                                      const Inventory& record, const std::string& skip = "");
// Removes the file `path`, which an inventory vouches for, as `del /f` does: one the system keeps
// read-only (Windows) has that cleared first. 0, or -1 and errno.
int removeVouchedFile(const std::filesystem::path& path);
// Removes the files below `root` that `inventory` lists, then its folders, deepest first, and
// `root` itself (a `root` the inventory lists as a file is removed as one); what the inventory does
// not list stays, and so do the folders that hold it. No link is followed: a link or file where
// a listed folder should be stays, named as a failure.
// Returns "" or the first failure, worded for the user.
std::string removeRecorded(const std::filesystem::path& root, const std::string& prefix,
                           const Inventory& record, const std::string& skip = "");

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_OUTPUTINVENTORY_H
