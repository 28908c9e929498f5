// OutputStage.h - the outputs of `run --output DIR`, committed whole: one run at a time holds
// DIR; it writes into a staging folder inside DIR, recording every folder and file it makes,
// and only when every message is through are DIR/out and DIR/failure moved into place, with the
// inventory left beside them as the marker. A run that fails, or is stopped, leaves DIR as it found
// it. --force removes only what an inventory lists, unchanged since it was written.
#ifndef OSTREVEL_TOOLS_FILES_OUTPUTSTAGE_H
#define OSTREVEL_TOOLS_FILES_OUTPUTSTAGE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContentHash.h"
#include "OutputInventory.h"

namespace host {

class OutputFile;

class OutputStage {
public:
    // Takes DIR for this run alone (making it, when it does not exist), checks it and makes the
    // staging folder in it. Throws HostError naming the folder and the reason, before anything
    // is written: DIR is not a folder; another run holds it; DIR is not empty and `force` is
    // not given; with `force`, something in DIR/out or DIR/failure, or in a staging folder a
    // stopped run left, is not what an inventory lists, unchanged. First, under the lock, what a
    // run stopped in its commit left half moved is made whole (recoverStopped; recovered()).
    OutputStage(const std::string& folder, bool force);
    // A stage not committed is abandoned.
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;
    OutputStage(OutputStage&&) = delete;
    OutputStage& operator=(OutputStage&&) = delete;

    // What the run put back, or in place, of a run stopped in its commit, before it checked
    // DIR ("" when nothing), worded for the user.
    [[nodiscard]] const std::string& recovered() const { return recovered_; }

    // The folder the run writes into in place of DIR.
    [[nodiscard]] const std::filesystem::path& staging() const { return staging_; }

    // Makes the folders of `relative` (a path below DIR, such as "out/a/b.bin") in the staging
    // folder, recording each, and returns the path at which to create the file.
    std::string place(const std::string& relative);
    // Inventories the file at `relative` as written, holding what `digest` says.
    void wrote(const std::string& relative, const FileDigest& digest);
    // Places, writes and inventories a file whole. Throws HostError naming it and the reason.
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes);

    // Moves the staged out/ and failure/ into place, and the inventory as the marker, setting
    // the earlier run's aside and checking them there against its marker; then removes what
    // the earlier run and any stopped run wrote. Throws HostError when a check or a move fails,
    // and Interrupted for a stop request that came before the first new folder's move (the
    // point of no return; a later one is for the caller to report): DIR is then put back as it
    // was, and the error says so.
    void commit();

    // Removes everything the run made in DIR (what it wrote in the staging folder, the folder;
    // DIR itself when the run made it and it is empty again), lets DIR go, and returns `error`
    // worded for the user: the staging folder's path shown as DIR, then what became of DIR.
    std::string abandon(const std::string& error) noexcept;

private:
    void checkEarlier();
    void journal(const std::string& relative, const InventoryItem& entry);
    void removeReplaced(const Inventory& earlier, bool hadMarker);
    void removeMadeFolders() noexcept;
    void release() noexcept;

    std::filesystem::path folder_;
    std::filesystem::path staging_;
    std::vector<std::filesystem::path> made_;  // the folders the run created, in order
    std::intptr_t lock_ = -1;
    bool force_;
    bool done_ = false;
    bool committing_ = false;
    std::unique_ptr<OutputFile> journal_;       // the inventory, in the staging folder
    Inventory written_;                         // what this run wrote, by path below DIR
    std::string pending_;                       // folders made, journaled with their file
    std::vector<std::filesystem::path> stale_;  // staging folders stopped runs left
    std::string recovered_;                     // what was put back of a stopped run's commit
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_OUTPUTSTAGE_H
