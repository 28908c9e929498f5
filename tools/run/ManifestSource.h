// ManifestSource.h - the messages a manifest names, a line at a time, each with its own
// Formats. A manifest that can be read only once (standard input, a pipe) is kept in memory
// from its first reading, for the second; any other is read again, held to what its first
// reading found (TwoPassInput).
#ifndef OSTREVEL_TOOLS_RUN_MANIFESTSOURCE_H
#define OSTREVEL_TOOLS_RUN_MANIFESTSOURCE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "MessageSource.h"
#include "files/LineReader.h"
#include "files/TwoPassInput.h"

namespace host {

class ManifestSource : public MessageSource {
public:
    // Opens the manifest `path`. Throws HostError naming it when it cannot be read.
    explicit ManifestSource(const std::string& path);

    // The next line's message. A body path is relative to the manifest's folder, and "-" is
    // standard input, at most once. Throws HostError naming the manifest and line for a
    // malformed line, and for a manifest that names no message; ChangedFileError for one that
    // changed since its first reading.
    std::optional<Entry> next() override;
    void rewind() override;

private:
    // The fields of `line` (manifestFields), at `where`; a refusal of a manifest that changed
    // since its first reading says so first.
    std::vector<std::string> fieldsOf(std::string line, const std::string& where);
    // At the end of a reading: the first's state recorded, the second held to it.
    void readingEnded();

    std::string path_;
    LineReader lines_;
    TwoPassInput input_;  // the first reading's state, which the second is held to
    std::string folder_;  // the manifest's folder, for relative body paths
    bool keep_;           // read only once: its entries are kept for the second reading
    std::vector<Entry> kept_;
    bool replaying_ = false;
    std::size_t nextIndex_ = 0;
    bool standardInputUsed_ = false;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_MANIFESTSOURCE_H
