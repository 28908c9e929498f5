// ManifestLines.h - a manifest line read as its fields: BODY-FILE MQMD-FORMAT [MQIIH-FORMAT].
#ifndef OSTREVEL_TOOLS_RUN_MANIFESTLINES_H
#define OSTREVEL_TOOLS_RUN_MANIFESTLINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// The longest manifest line read: room for two paths of the longest the system allows.
inline constexpr std::size_t MAX_MANIFEST_LINE = std::size_t{64} * 1024;

// The fields of manifest line `number` (from 1; the first may begin with a UTF-8 byte order
// mark), its CRLF line end dropped: none for a blank or comment line, else two or three, the
// first not empty. Blanks separate fields, "..." keeps blanks in one, and a '#' that begins a
// field outside quotes starts a comment. Throws HostError starting with `where` ("FILE:LINE")
// for a control byte, an unclosed quote, or a wrong number of fields.
std::vector<std::string> manifestFields(std::string line, std::size_t number,
                                        const std::string& where);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_MANIFESTLINES_H
