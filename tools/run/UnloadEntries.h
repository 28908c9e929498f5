// UnloadEntries.h - an unload file's messages as the batch's entries: for MQMD Format MQIMS
// the MQIIH is read from the start of the data, its Format for the node and the rest the body.
#ifndef OSTREVEL_TOOLS_RUN_UNLOADENTRIES_H
#define OSTREVEL_TOOLS_RUN_UNLOADENTRIES_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RunTypes.h"
#include "files/InputFiles.h"
#include "unload/UnloadReader.h"

namespace host {

// The Entry for message `message` of unload file `path` (the `file`-th FILE, with `header`):
// for MQMD Format MQIMS the MQIIH is read from the data (its Format for the node, the rest the
// body); any other Format's data is the body. Throws HostError ("FILE:LINE: ...") for an
// MQIIH in a code page the system does not know.
Entry unloadEntry(const std::string& path, std::size_t file, UnloadMessage message,
                  std::shared_ptr<const std::vector<std::string>> header);

// Reads unload file `path` whole as a check, with the reader the replay uses and the same
// MQIIH step as unloadEntry (which needs only the start of each message's data), and returns
// the file's state for the second reading. `messages` grows by the messages it holds.
// Throws HostError ("FILE:LINE: ...") where unloadEntry or the reader would.
std::optional<FileState> checkUnloadFile(const std::string& path, std::size_t maxInput,
                                         std::size_t& messages);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_UNLOADENTRIES_H
