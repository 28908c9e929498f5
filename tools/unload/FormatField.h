// FormatField.h - a Format value as a header's field holds it, for every Format the tool takes
// (from the command line, a manifest or an unload file).
#ifndef OSTREVEL_TOOLS_REPLAY_FORMATFIELD_H
#define OSTREVEL_TOOLS_REPLAY_FORMATFIELD_H

#include <string>

#include "Classification.h"

namespace host {

// `format` padded with the library's blank to ostrevel::FORMAT_CHARS; a longer one as it is.
inline std::string padded(std::string format) {
    if (format.size() < ostrevel::FORMAT_CHARS) {
        format.append(ostrevel::FORMAT_CHARS - format.size(), ostrevel::FORMAT_PAD);
    }
    return format;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_FORMATFIELD_H
