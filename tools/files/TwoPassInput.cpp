// TwoPassInput.cpp - which inputs can be read twice, and the second reading held to the first.
#include "TwoPassInput.h"

#include "platform/Files.h"

namespace host {

bool readableTwice(const std::string& path) {
    if (path == STDIN_NAME) return false;
    const std::optional<platform::FileInfo> info = platform::describeName(path);
    return !info || info->kind == platform::FileInfo::Kind::regular;
}

void TwoPassInput::holdToCheck(LineReader& lines) const {
    if (!second_ || !checked_) return;
    if (lines.stateNow() != checked_) throw ChangedFileError(path_);
    lines.limitTo(checked_->size);  // what was checked, and nothing the file grew by
}

void TwoPassInput::requireWhole(const LineReader& lines) const {
    // A file cut while it is read again ends before the bytes checked: what was read of it is
    // not what was checked.
    if (!second_ || !checked_) return;
    if (lines.bytesRead() < checked_->size) throw ChangedFileError(path_);
    // A file written over in place keeps its size but not its time: what was read again is
    // not what was checked. (One that grew is read as checked: what it grew by is never read.)
    const std::optional<FileState> now = lines.stateNow();
    if (now && now->size == checked_->size && *now != *checked_) throw ChangedFileError(path_);
}

void TwoPassInput::explainChange(const HostError& met) const {
    if (second_ && checked_ && fileStateNow(path_) != checked_) {
        throw ChangedFileError(path_, met.what());
    }
}

}  // namespace host
