// OutputStage.h - the outputs of `run --output DIR`, committed whole: the run writes into a
// staging folder inside DIR, and only when every message is through are DIR/out and
// DIR/failure moved into place, with a marker file that records them as this tool's. A run
// that fails leaves DIR as it found it. --force replaces only folders the marker records.
#ifndef OSTREVEL_TOOLS_OUTPUTSTAGE_H
#define OSTREVEL_TOOLS_OUTPUTSTAGE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A file's identity, whatever path spells it: its device and inode.
struct FileId {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    bool operator==(const FileId& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of the file at `path` (of a symlink's target when `followLinks`), or nothing
// when there is none.
std::optional<FileId> fileIdentity(const std::filesystem::path& path, bool followLinks);

// The marker file a run leaves in DIR: it names the tool and the run, and each output folder
// it made by its file identity, so that a folder put in its place later is not taken for it.
inline constexpr char OUTPUT_MARKER_NAME[] = ".ostrevel-host-run";

class OutputStage {
public:
    // Checks DIR and makes the staging folder in it (and DIR itself when it does not exist).
    // Throws HostError naming the folder and the reason, before anything is written: DIR is
    // not a folder; DIR is not empty and `force` is not given; with `force`, DIR/out or
    // DIR/failure is there but is not a folder the marker records (a file, a symlink, a folder
    // this tool did not make), or the marker is not this tool's.
    OutputStage(const std::string& folder, bool force);
    // A stage not committed is abandoned.
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;
    OutputStage(OutputStage&&) = delete;
    OutputStage& operator=(OutputStage&&) = delete;

    // The folder the run writes into in place of DIR.
    [[nodiscard]] const std::filesystem::path& staging() const { return staging_; }

    // Moves the staged out/ and failure/ into place, replacing the earlier run's (checked when
    // the stage was made, and again here: one put in DIR since is refused, not replaced), and
    // records them in the marker. Throws HostError when a check or a move fails; DIR is then
    // put back as it was, and the error says so.
    void commit();

    // Removes everything the run made in DIR (the staging folder; DIR itself when the run made
    // it and it is empty again), and returns `error` worded for the user: the staging folder's
    // path shown as DIR, then what became of DIR.
    std::string abandon(const std::string& error) noexcept;

private:
    std::filesystem::path folder_;
    std::filesystem::path staging_;
    std::vector<std::filesystem::path> made_;  // the folders the run created, in order
    bool done_ = false;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_OUTPUTSTAGE_H
