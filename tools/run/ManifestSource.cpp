// ManifestSource.cpp - a message per manifest line, the line checked field by field.
#include "ManifestSource.h"

#include "ManifestLines.h"
#include "common/DisplayText.h"
#include "platform/Files.h"
#include "unload/FormatField.h"

namespace host {

ManifestSource::ManifestSource(const std::string& path)
    : path_(path),
      lines_(path, MAX_MANIFEST_LINE),
      input_(path),
      folder_(path == STDIN_NAME ? std::string()
                                 : platform::textOf(platform::pathOf(path).parent_path())),
      keep_(!readableTwice(path)) {}

std::vector<std::string> ManifestSource::fieldsOf(std::string line, const std::string& where) {
    try {
        return manifestFields(std::move(line), lines_.lineNumber(), where);
    } catch (const HostError& error) {
        input_.explainChange(error);  // a change shown as a bad line: said first
        throw;
    }
}

void ManifestSource::readingEnded() {
    if (input_.secondReading()) {
        input_.requireWhole(lines_);
    } else if (!keep_) {
        // The manifest as this first reading found it whole, the second held to it: a line
        // added or changed in between would run without its output planned or checked.
        // Its size is what was read: a line added after the last read shows as a change.
        std::optional<FileState> found = lines_.stateNow();
        if (found) found->size = lines_.bytesRead();
        input_.firstReading(found);
    }
}

// One manifest line, checked field by field, each refusal with its own message.
std::optional<Entry> ManifestSource::next() {
    if (replaying_) {
        if (nextIndex_ >= kept_.size()) return std::nullopt;
        return kept_[nextIndex_++];
    }
    std::string line;
    while (lines_.next(line)) {
        const std::string where = lineOf(path_, lines_.lineNumber());
        const std::vector<std::string> parts = fieldsOf(std::move(line), where);
        if (parts.empty()) continue;
        Entry entry;
        entry.index = entry.outputUnit = nextIndex_++;
        entry.name = parts[0];
        entry.where = where;
        if (parts[0] == STDIN_NAME) {
            if (path_ == STDIN_NAME) {
                throw HostError(where + ": '" + STDIN_NAME + "' names " + inputName(STDIN_NAME) +
                                ", which holds the manifest");
            }
            if (standardInputUsed_) {
                throw HostError(where + ": " + inputName(STDIN_NAME) + " ('" + STDIN_NAME +
                                "') can be read only once");
            }
            standardInputUsed_ = true;
            entry.path = STDIN_NAME;
        } else {
            const std::filesystem::path body = platform::pathOf(parts[0]);
            entry.path =
                body.is_absolute() ? parts[0] : platform::textOf(platform::pathOf(folder_) / body);
        }
        entry.mqmdFormat = padded(parts[1]);
        if (parts.size() == 3 && parts[2] != "-") {
            entry.iihFormat = padded(parts[2]);
        }
        if (keep_) kept_.push_back(entry);
        return entry;
    }
    readingEnded();
    if (nextIndex_ == 0) {
        // An empty batch is no run: a manifest cut short or the wrong file, not a success.
        throw HostError(quotedName(inputName(path_)) +
                        " names no message (only blank and comment lines)");
    }
    return std::nullopt;
}

void ManifestSource::rewind() {
    nextIndex_ = 0;
    standardInputUsed_ = false;
    if (replaying_) return;
    if (keep_) {
        replaying_ = true;  // from now on the kept entries are the batch
    } else if (!lines_.rewind()) {
        throw HostError(cannotRead(path_, "it cannot be read a second time"));
    }
    input_.startSecondReading();
    input_.holdToCheck(lines_);
}

}  // namespace host
