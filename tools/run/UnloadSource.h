// UnloadSource.h - the messages of queue unload files, with their MQMD, their MQIIH and their
// data, a file at a time. Each file can be checked whole first; read again after that, a file
// must be as it was checked, and no more of it is read than was.
#ifndef OSTREVEL_TOOLS_RUN_UNLOADSOURCE_H
#define OSTREVEL_TOOLS_RUN_UNLOADSOURCE_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MessageSource.h"
#include "files/TwoPassInput.h"
#include "unload/UnloadReader.h"

namespace host {

class UnloadSource : public MessageSource {
public:
    // The unload files `paths`, messages of at most `maxInput` bytes.
    UnloadSource(const std::vector<std::string>& paths, std::size_t maxInput);

    std::optional<Entry> next() override;
    void rewind() override;

    // Checks every file whole, as the run will read it again, building nothing of its
    // messages beyond what decides a refusal; returns the number of messages. Throws HostError
    // as next() would for the first bad file.
    std::size_t checkAll();
    // The first file that can be read only once, or nothing when every one can be read twice.
    [[nodiscard]] std::optional<std::string> readOnlyOnce() const;

private:
    std::vector<TwoPassInput> inputs_;
    std::size_t maxInput_;
    std::size_t file_ = 0;  // the file being read, among the inputs
    std::size_t nextIndex_ = 0;
    std::unique_ptr<UnloadReader> reader_;
    std::shared_ptr<std::vector<std::string>> header_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_UNLOADSOURCE_H
