// TextLines.h - what a text file's lines may carry besides their text, read and written back in
// this one place: a CRLF line end, whose CR is no part of the line, and a UTF-8 byte order mark
// at the very start of the file, as some editors write, which is no part of the first line.
#ifndef OSTREVEL_TOOLS_FILES_TEXTLINES_H
#define OSTREVEL_TOOLS_FILES_TEXTLINES_H

#include <cstddef>
#include <string_view>

namespace host {

inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The length of `line`, taken up to its LF and without it, less the CR of a CRLF line end:
// one CR, no more.
constexpr std::size_t textLength(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
}

// The line end to write after `line` so that it reads back as it is: a reader takes one CR
// before the LF as the line end's (textLength), so a line whose own text ends in CR gets a
// CRLF; any other line an LF.
constexpr std::string_view lineEndFor(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? std::string_view("\r\n") : std::string_view("\n");
}

// The bytes that a file's first line begins with as its byte order mark: all of it, or none.
constexpr std::size_t byteOrderMarkLength(std::string_view firstLine) {
    return firstLine.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK ? BYTE_ORDER_MARK.size()
                                                                          : 0;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_TEXTLINES_H
