// FileSource.h - the messages of the FILEs on the command line (standard input when there is
// none), one a file, each with the Formats the command line gives.
#ifndef OSTREVEL_TOOLS_RUN_FILESOURCE_H
#define OSTREVEL_TOOLS_RUN_FILESOURCE_H

#include <cstddef>

#include "MessageSource.h"

namespace host {

class FileSource : public MessageSource {
public:
    explicit FileSource(const RunOptions& options) : options_(options) {}
    std::optional<Entry> next() override;
    void rewind() override { nextIndex_ = 0; }

private:
    const RunOptions& options_;
    std::size_t nextIndex_ = 0;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_FILESOURCE_H
