// FileSource.cpp - a message per FILE, with the command line's Formats.
#include "FileSource.h"

#include "files/InputFiles.h"
#include "unload/FormatField.h"

namespace host {

// With no FILEs the source still yields one entry, standard input, so the count is 1 then; once
// nextIndex_ passes the count, next keeps returning nothing until rewind sets it back to 0.
std::optional<Entry> FileSource::next() {
    const std::size_t files = options_.files.empty() ? 1 : options_.files.size();
    if (nextIndex_ >= files) return std::nullopt;
    const std::string file = options_.files.empty() ? STDIN_NAME : options_.files[nextIndex_];
    Entry entry;
    // The entry's index and output unit are the same position, counted from 0.
    entry.index = entry.outputUnit = nextIndex_++;
    entry.name = file == STDIN_NAME ? STDIN_REPORT_NAME : file;
    entry.path = file;
    // The MQMD Format is dereferenced without a check, so it must be set before next is called;
    // the MQIIH Format is added only when given.
    entry.mqmdFormat = padded(*options_.mqmdFormat);
    if (options_.iihFormat) {
        entry.iihFormat = padded(*options_.iihFormat);
    }
    return entry;
}

}  // namespace host
