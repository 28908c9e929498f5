// Batch.cpp - the batch from FILEs, a manifest's lines or unload files, one message at a time,
// kept for a second reading where the source cannot be read twice.
#include "Batch.h"

#include <algorithm>
#include <filesystem>

#include "Classification.h"
#include "ManifestLines.h"
#include "UnloadEntries.h"
#include "common/DisplayText.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

}  // namespace

// The MQIIH is marked present exactly when the entry has an IIH format, so an entry with none
// builds a layout with withIih false and an empty iihFormat.
brokersim::MessageLayout brokerMessage(const Entry& entry, std::vector<std::uint8_t> body) {
    brokersim::MessageLayout layout;
    layout.mqmdFormat = brokersim::wide(entry.mqmdFormat);
    layout.withIih = entry.iihFormat.has_value();
    if (entry.iihFormat) layout.iihFormat = brokersim::wide(*entry.iihFormat);
    layout.body = std::move(body);
    return layout;
}

BatchSource::BatchSource(const RunOptions& options) : options_(options) {
    if (options.manifest) {
        manifest_ = std::make_unique<LineReader>(*options.manifest, MAX_MANIFEST_LINE);
        // Relative body names in the manifest are later joined to this folder. It is empty for a
        // manifest read from standard input, and joining an empty path leaves the name as written,
        // relative to the working folder.
        folder_ = *options.manifest == STDIN_NAME
                      ? std::string()
                      : platform::textOf(platform::pathOf(*options.manifest).parent_path());
        // Only a regular file can be read twice.
        keepForRewind_ = !regularFileSize(*options.manifest).has_value();
    }
}

// Sources are tried in this order: a put-back entry, then the kept entries when replaying, then
// the manifest, then unload files, and last the plain FILEs.
std::optional<Entry> BatchSource::next() {
    if (putBack_) {
        std::optional<Entry> entry = std::move(putBack_);
        putBack_.reset();
        return entry;
    }
    if (replaying_) {
        if (nextIndex_ >= kept_.size()) return std::nullopt;
        return kept_[nextIndex_++];
    }
    if (manifest_) {
        return fromManifest();
    }
    if (options_.unload) {
        return fromUnload();
    }
    // With no FILEs the batch is a single message from standard input. With FILEs {a, b}, calls
    // return indexes 0 and 1, and the third call returns nothing.
    const std::size_t files = options_.files.empty() ? 1 : options_.files.size();
    if (nextIndex_ >= files) return std::nullopt;
    const std::string file = options_.files.empty() ? STDIN_NAME : options_.files[nextIndex_];
    Entry entry;
    entry.index = entry.outputUnit = nextIndex_++;
    entry.name = file == STDIN_NAME ? STDIN_REPORT_NAME : file;
    entry.path = file;
    entry.mqmdFormat = padded(*options_.mqmdFormat);
    if (options_.iihFormat) {
        entry.iihFormat = padded(*options_.iihFormat);
    }
    return entry;
}

// One manifest line, checked field by field, each refusal with its own message.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::optional<Entry> BatchSource::fromManifest() {
    const std::string& path = *options_.manifest;
    std::string line;
    while (manifest_->next(line)) {
        const std::string where = lineOf(path, manifest_->lineNumber());
        const std::vector<std::string> parts =
            manifestFields(std::move(line), manifest_->lineNumber(), where);
        // A line that yields no fields is skipped and takes no index.
        if (parts.empty()) continue;
        Entry entry;
        entry.index = entry.outputUnit = nextIndex_++;
        entry.name = parts[0];
        entry.where = where;
        // '-' is refused when the manifest itself comes from standard input, and it is allowed
        // only once per reading; rewind clears the flag.
        if (parts[0] == STDIN_NAME) {
            if (path == STDIN_NAME) {
                throw HostError(where + ": '-' names " + inputName(STDIN_NAME) +
                                ", which holds the manifest");
            }
            if (standardInputUsed_) {
                throw HostError(where + ": " + inputName(STDIN_NAME) +
                                " ('-') can be read only once");
            }
            standardInputUsed_ = true;
            entry.path = STDIN_NAME;
        } else {
            const fs::path body = platform::pathOf(parts[0]);
            entry.path =
                body.is_absolute() ? parts[0] : platform::textOf(platform::pathOf(folder_) / body);
        }
        entry.mqmdFormat = padded(parts[1]);
        // A third field of "-" means the message has no MQIIH.
        if (parts.size() == 3 && parts[2] != "-") {
            entry.iihFormat = padded(parts[2]);
        }
        // When the manifest is not a regular file, every entry of the first reading is kept, so
        // that rewind can replay them.
        if (keepForRewind_) kept_.push_back(entry);
        return entry;
    }
    // Reaching the end with no index given means that no line named a message. A non-empty
    // manifest ends with nothing here instead.
    if (nextIndex_ == 0) {
        throw HostError("manifest " + path + " names no message");
    }
    return std::nullopt;
}

std::optional<Entry> BatchSource::fromUnload() {
    while (unloadFile_ < options_.files.size()) {
        const std::string& path = options_.files[unloadFile_];
        // Readers are opened one file at a time. On the first reading the file's state at opening
        // is recorded. After rewind the recorded state is handed to the reader instead, so that it
        // can see a change.
        if (!unload_) {
            checked_.resize(options_.files.size());
            unload_ = std::make_unique<UnloadReader>(
                path, options_.maxInput,
                rewound_ ? checked_[unloadFile_] : std::optional<FileState>());
            if (!rewound_) checked_[unloadFile_] = unload_->openedState();
            // A fresh header for each file, filled from the reader on that file's first message
            // and shared by all of its entries.
            unloadHeader_ = std::make_shared<std::vector<std::string>>();
        }
        std::optional<UnloadMessage> message;
        try {
            message = unload_->next();
        } catch (const ChangedFileError&) {
            throw;  // the reader saw the change itself
        } catch (const Interrupted&) {
            throw;  // a stop, not a change
        } catch (const HostError& error) {
            // Read again after its check, a file can only fail this way by having changed
            // meanwhile (cut short, written to): say so first.
            const std::optional<FileState>& checked = checked_[unloadFile_];
            if (rewound_ && checked && fileStateNow(path) != checked) {
                throw ChangedFileError(path, error.what());
            }
            throw;
        }
        if (message) {
            if (unloadHeader_->empty()) *unloadHeader_ = unload_->header();
            Entry entry = unloadEntry(path, unloadFile_, std::move(*message), unloadHeader_);
            entry.index = nextIndex_++;
            return entry;
        }
        // At the end of a file its reader is dropped, so that the next loop opens the following
        // file.
        unload_.reset();
        ++unloadFile_;
    }
    return std::nullopt;
}

// Replaces the recorded states with those of a full check and adds up the messages of every file.
// Setting rewound_ makes the next reading compare against these states.
std::size_t BatchSource::checkUnloads() {
    std::size_t messages = 0;
    checked_.clear();
    for (const std::string& path : options_.files) {
        checked_.push_back(checkUnloadFile(path, options_.maxInput, messages));
    }
    rewound_ = true;  // the next reading is the second, of the files as checked
    return messages;
}

void BatchSource::putBack(Entry entry) {
    putBack_ = std::move(entry);
}

std::optional<std::string> BatchSource::unloadReadOnlyOnce() const {
    for (const std::string& file : options_.files) {
        std::error_code error;
        const fs::file_status status = fs::status(platform::pathOf(file), error);
        // A file that cannot be examined is left to the reading, which names the reason.
        if (file == STDIN_NAME || (!error && fs::exists(status) && !fs::is_regular_file(status))) {
            return file;
        }
    }
    return std::nullopt;
}

// Positions are reset for every kind of source. A manifest that is already replaying needs nothing
// more, because nextIndex_ 0 restarts it from the first kept entry.
void BatchSource::rewind() {
    putBack_.reset();
    nextIndex_ = 0;
    unload_.reset();
    unloadFile_ = 0;
    rewound_ = true;
    standardInputUsed_ = false;
    if (!manifest_ || replaying_) {
        return;
    }
    // A kept manifest switches to replay here, and it is never read from its source again.
    if (keepForRewind_) {
        replaying_ = true;  // from now on the kept entries are the batch
    } else if (!manifest_->rewind()) {
        throw HostError("cannot read " + *options_.manifest + " again: it is not a regular file");
    }
}

}  // namespace host
