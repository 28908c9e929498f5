// MessageSource.h - one source of a run's messages (the FILEs, a manifest, unload files): its
// messages in order, one at a time, and again from the first for the run's second reading.
#ifndef OSTREVEL_TOOLS_RUN_MESSAGESOURCE_H
#define OSTREVEL_TOOLS_RUN_MESSAGESOURCE_H

#include <optional>

#include "RunTypes.h"

namespace host {

class MessageSource {
public:
    MessageSource() = default;
    virtual ~MessageSource() = default;
    MessageSource(const MessageSource&) = delete;
    MessageSource& operator=(const MessageSource&) = delete;
    MessageSource(MessageSource&&) = delete;
    MessageSource& operator=(MessageSource&&) = delete;

    // The next message (its index set, from 0), or nothing at the end. Throws HostError naming
    // the file (and line) of a message that cannot be read as one.
    virtual std::optional<Entry> next() = 0;
    // Starts again from the first message. Throws HostError when the source cannot be read
    // again.
    virtual void rewind() = 0;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_MESSAGESOURCE_H
