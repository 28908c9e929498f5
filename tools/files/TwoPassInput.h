// TwoPassInput.h - an input the tool reads twice: first whole, as a check, then again for the
// work. The one place that says which inputs can be read twice at all (a regular file; never
// standard input, a pipe or a device), keeps each input's state as its check found it, limits
// the second reading to what was checked, and says when an input changed in between.
#ifndef OSTREVEL_TOOLS_FILES_TWOPASSINPUT_H
#define OSTREVEL_TOOLS_FILES_TWOPASSINPUT_H

#include <optional>
#include <string>

#include "InputFiles.h"
#include "LineReader.h"

namespace host {

// False for an input that can be read only once: standard input, and a file that is there
// but not a regular file (a pipe, a process substitution, a device). A file that cannot be
// examined counts as one that can: its reading names the reason.
bool readableTwice(const std::string& path);

// One input's two readings.
class TwoPassInput {
public:
    explicit TwoPassInput(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] const std::string& path() const { return path_; }

    // The first reading, as it opened or as the check found it: the state to hold the second
    // to (nothing for an input that is not a regular file).
    void firstReading(const std::optional<FileState>& state) { checked_ = state; }
    // From now on the input is read for the second time.
    void startSecondReading() { second_ = true; }
    // The check done whole: `state` recorded, and the next reading is the second.
    void checked(const std::optional<FileState>& state) {
        firstReading(state);
        startSecondReading();
    }
    // True once the first reading is over: this reading is the second.
    [[nodiscard]] bool secondReading() const { return second_; }
    // The state the check found, or nothing (no check yet, or not a regular file).
    [[nodiscard]] const std::optional<FileState>& checkedState() const { return checked_; }

    // Holds `lines`, just opened or rewound for the second reading, to what was checked: throws
    // ChangedFileError when the file is no longer as it was, and reads no further than the bytes
    // checked, so that what the file grew by is never read. Nothing before the check.
    void holdToCheck(LineReader& lines) const;
    // After `lines` returned its last line (or none): throws ChangedFileError when the second
    // reading ended before the bytes checked, the file having been cut, or when the file,
    // still of the size checked, was written over since.
    void requireWhole(const LineReader& lines) const;
    // For an error met in the second reading: throws ChangedFileError, with what was met, when
    // the file changed since its check (an input read again can only fail so by having
    // changed); returns otherwise, for the caller to let the error go on.
    void explainChange(const HostError& met) const;

private:
    std::string path_;
    std::optional<FileState> checked_;
    bool second_ = false;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_TWOPASSINPUT_H
