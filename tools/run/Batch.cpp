// Batch.cpp - the batch from FILEs, a manifest (fields, quoting, comments, body paths) or
// unload files (each message's MQIIH read from its data).
#include "Batch.h"

#include <algorithm>
#include <filesystem>

#include "Classification.h"
#include "common/DisplayText.h"
#include "files/TextLines.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The longest manifest line read: room for two paths of the longest the system allows.
constexpr std::size_t MAX_MANIFEST_LINE = std::size_t{64} * 1024;

// The blanks between a manifest line's fields.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Refuses a control byte anywhere in a manifest line, as a text file has none: NUL (the file
// is not text), and every other C0 control and DEL (a path with one would be shown and opened
// as something other than what the line seems to say). A CR at the line's end is the CRLF
// line end, and is dropped.
void checkText(std::string& line, const std::string& where) {
    line.resize(textLength(line));
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0) {
            throw HostError(where + ": not a text file (a NUL byte at column " +
                            std::to_string(i + 1) + ")");
        }
        if ((byte < 0x20 && line[i] != '\t') || byte == 0x7F) {
            throw HostError(where + ": control byte " + quotedName(std::string(1, line[i])) +
                            " at column " + std::to_string(i + 1) + ": a manifest is text");
        }
    }
}

// Splits a manifest line into fields separated by blanks; "..." keeps blanks in a field. A
// '#' that begins a field, outside quotes, starts a comment to the line's end; within a
// field or a quoted one it is part of it.
std::vector<std::string> fields(const std::string& line, const std::string& where) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            break;
        }
        std::string field;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                throw HostError(where + ": unclosed quote");
            }
            field = line.substr(i + 1, close - i - 1);
            i = close + 1;
            if (i < line.size() && !isBlank(line[i])) {
                throw HostError(where +
                                ": text right after a closing quote (a blank must "
                                "follow it)");
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                field.push_back(line[i++]);
            }
        }
        out.push_back(field);
    }
    return out;
}

}  // namespace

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
        folder_ = *options.manifest == STDIN_NAME
                      ? std::string()
                      : platform::textOf(platform::pathOf(*options.manifest).parent_path());
        // Only a regular file can be read twice.
        keepForRewind_ = !regularFileSize(*options.manifest).has_value();
    }
}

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
        // A UTF-8 byte order mark, as some editors write, is no part of the first body's path.
        if (manifest_->lineNumber() == 1) line.erase(0, byteOrderMarkLength(line));
        checkText(line, where);
        const std::vector<std::string> parts = fields(line, where);
        if (parts.empty()) {
            continue;
        }
        if (parts.size() < 2 || parts.size() > 3) {
            throw HostError(where + ": expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT]");
        }
        if (parts[0].empty()) {
            throw HostError(where + ": the BODY-FILE is empty");
        }
        Entry entry;
        entry.index = entry.outputUnit = nextIndex_++;
        entry.name = parts[0];
        entry.where = where;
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
        if (parts.size() == 3 && parts[2] != "-") {
            entry.iihFormat = padded(parts[2]);
        }
        if (keepForRewind_) kept_.push_back(entry);
        return entry;
    }
    if (nextIndex_ == 0) {
        throw HostError("manifest " + path + " names no message");
    }
    return std::nullopt;
}

std::optional<Entry> BatchSource::fromUnload() {
    while (unloadFile_ < options_.files.size()) {
        const std::string& path = options_.files[unloadFile_];
        if (!unload_) {
            checked_.resize(options_.files.size());
            unload_ = std::make_unique<UnloadReader>(
                path, options_.maxInput,
                rewound_ ? checked_[unloadFile_] : std::optional<FileState>());
            if (!rewound_) checked_[unloadFile_] = unload_->openedState();
            unloadHeader_ = std::make_shared<std::vector<std::string>>();
        }
        std::optional<UnloadMessage> message;
        try {
            message = unload_->next();
        } catch (const ChangedFileError&) {
            throw;  // the reader saw the change itself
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
        unload_.reset();
        ++unloadFile_;
    }
    return std::nullopt;
}

namespace {

// The MQIIH at the start of a message's data, when its MQMD Format names one (nothing
// otherwise). Reads no more than the first MQIIH_LENGTH bytes of the data. Throws HostError
// for an MQIIH in a code page the system does not know.
std::optional<MqiihReading> unloadMqiih(const std::string& path, const UnloadMessage& message) {
    if (!namesMqiih(message.format)) return std::nullopt;
    std::optional<MqiihReading> reading = readMqiih(message.data, message.encoding, message.ccsid);
    if (!reading) {
        throw HostError(lineOf(path, message.line) + ": CCSID " + std::to_string(message.ccsid) +
                        " of an MQIIH is a code page this system does not know");
    }
    return reading;
}

}  // namespace

std::optional<FileState> checkUnloadFile(const std::string& path, std::size_t maxInput,
                                         std::size_t& messages) {
    UnloadReader check(path, maxInput, std::nullopt, MQIIH_LENGTH);
    while (const std::optional<UnloadMessage> message = check.next()) {
        (void)unloadMqiih(path, *message);
        ++messages;
    }
    return check.openedState();
}

std::size_t BatchSource::checkUnloads() {
    std::size_t messages = 0;
    checked_.clear();
    for (const std::string& path : options_.files) {
        checked_.push_back(checkUnloadFile(path, options_.maxInput, messages));
    }
    rewound_ = true;  // the next reading is the second, of the files as checked
    return messages;
}

Entry unloadEntry(const std::string& path, std::size_t file, UnloadMessage message,
                  std::shared_ptr<const std::vector<std::string>> header) {
    auto origin = std::make_shared<UnloadOrigin>();
    origin->file = file;
    origin->place = message.place;
    origin->header = std::move(header);
    origin->mqmdLines = std::move(message.mqmdLines);
    origin->msgIdHex = message.msgIdHex;
    origin->encoding = message.encoding;
    origin->ccsid = message.ccsid;
    Entry entry;
    entry.outputUnit = file;
    entry.name = path + "#" + std::to_string(message.place);
    entry.path = path;
    entry.where = lineOf(path, message.line);
    entry.mqmdFormat = message.format;
    if (const std::optional<MqiihReading> reading = unloadMqiih(path, message)) {
        if (reading->header) {
            origin->iih = reading->header;
            entry.iihFormat = reading->header->format;
            const auto length = static_cast<std::ptrdiff_t>(reading->header->strucLength);
            origin->iihBytes.assign(message.data.begin(), message.data.begin() + length);
            message.data.erase(message.data.begin(), message.data.begin() + length);
        } else {
            entry.iihProblem = reading->problem;
        }
    }
    entry.body = std::move(message.data);
    entry.unload = std::move(origin);
    return entry;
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
    if (keepForRewind_) {
        replaying_ = true;  // from now on the kept entries are the batch
    } else if (!manifest_->rewind()) {
        throw HostError("cannot read " + *options_.manifest + " again: it is not a regular file");
    }
}

}  // namespace host
