// UnloadSource.cpp - unload files read a message at a time, the second reading held to the
// first.
#include "UnloadSource.h"

#include "UnloadEntries.h"

namespace host {

UnloadSource::UnloadSource(const std::vector<std::string>& paths, std::size_t maxInput)
    : maxInput_(maxInput) {
    inputs_.reserve(paths.size());
    for (const std::string& path : paths) inputs_.emplace_back(path);
}

std::optional<Entry> UnloadSource::next() {
    while (file_ < inputs_.size()) {
        TwoPassInput& input = inputs_[file_];
        if (!reader_) {
            reader_ = std::make_unique<UnloadReader>(
                input.path(), maxInput_,
                input.secondReading() ? input.checkedState() : std::optional<FileState>());
            if (!input.secondReading()) input.firstReading(reader_->openedState());
            header_ = std::make_shared<std::vector<std::string>>();
        }
        std::optional<UnloadMessage> message;
        try {
            message = reader_->next();
        } catch (const ChangedFileError&) {
            throw;  // the reader saw the change itself
        } catch (const Interrupted&) {
            throw;  // a stop, not a change
        } catch (const HostError& error) {
            input.explainChange(error);  // a change shown as something else: said first
            throw;
        }
        if (message) {
            if (header_->empty()) *header_ = reader_->header();
            Entry entry = unloadEntry(input.path(), file_, std::move(*message), header_);
            entry.index = nextIndex_++;
            return entry;
        }
        reader_.reset();
        ++file_;
    }
    return std::nullopt;
}

void UnloadSource::rewind() {
    nextIndex_ = 0;
    reader_.reset();
    file_ = 0;
    // The next reading is the second: of the files as their first reading found them.
    for (TwoPassInput& input : inputs_) input.startSecondReading();
}

std::size_t UnloadSource::checkAll() {
    std::size_t messages = 0;
    for (TwoPassInput& input : inputs_) {
        input.checked(checkUnloadFile(input.path(), maxInput_, messages));
    }
    return messages;
}

std::optional<std::string> UnloadSource::readOnlyOnce() const {
    for (const TwoPassInput& input : inputs_) {
        if (!readableTwice(input.path())) return input.path();
    }
    return std::nullopt;
}

}  // namespace host
