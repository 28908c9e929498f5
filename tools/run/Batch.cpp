// Batch.cpp - the batch from the source its options name, a message given back when it waits
// for the next window, and each body read when its message is taken.
#include "Batch.h"

#include <utility>

#include "FileSource.h"
#include "ManifestSource.h"
#include "UnloadSource.h"
#include "files/InputFiles.h"

namespace host {

BatchSource::BatchSource(const RunOptions& options) {
    if (options.manifest) {
        source_ = std::make_unique<ManifestSource>(*options.manifest);
    } else if (options.unload) {
        auto unload = std::make_unique<UnloadSource>(options.files, options.maxInput);
        unload_ = unload.get();
        source_ = std::move(unload);
    } else {
        source_ = std::make_unique<FileSource>(options);
    }
}

BatchSource::~BatchSource() = default;

std::optional<Entry> BatchSource::next() {
    if (putBack_) {
        std::optional<Entry> entry = std::move(putBack_);
        putBack_.reset();
        return entry;
    }
    return source_->next();
}

void BatchSource::putBack(Entry entry) {
    putBack_ = std::move(entry);
}

std::optional<std::uint64_t> BatchSource::sizeAhead(const Entry& entry) {
    return entry.body ? std::optional<std::uint64_t>(entry.body->size())
                      : regularFileSize(entry.path);
}

std::vector<std::uint8_t> BatchSource::takeBody(Entry& entry, std::size_t maxInput) {
    try {
        std::vector<std::uint8_t> body =
            entry.body ? std::move(*entry.body) : readInput(entry.path, maxInput);
        entry.body.reset();
        return body;
    } catch (const Interrupted&) {
        throw;  // a stop is no fault of the message
    } catch (const HostError& error) {
        if (entry.where.empty()) throw;
        throw HostError(std::string(error.what()) + " (" + entry.where + ")");
    }
}

void BatchSource::rewind() {
    putBack_.reset();
    source_->rewind();
}

std::size_t BatchSource::checkUnloads() {
    return unload_ != nullptr ? unload_->checkAll() : 0;
}

std::optional<std::string> BatchSource::unloadReadOnlyOnce() const {
    return unload_ != nullptr ? unload_->readOnlyOnce() : std::nullopt;
}

}  // namespace host
