// DisplayText.h - how ostrevel-host shows names and values on a terminal: names quoted and
// escaped so that no byte of a name can move the cursor, clear the screen, reorder the text or
// break a line; cells padded by display width; hexadecimal.
#ifndef OSTREVEL_TOOLS_COMMON_DISPLAYTEXT_H
#define OSTREVEL_TOOLS_COMMON_DISPLAYTEXT_H

#include <cstddef>
#include <string>

namespace host {

// `text` followed (padRight) or preceded (padLeft) by blanks up to `width` columns, counted by
// displayWidth.
std::string padRight(const std::string& text, std::size_t width);
std::string padLeft(const std::string& text, std::size_t width);

// The columns `text` takes on a terminal: wide characters two, combining marks none, every
// other character (and each byte that is not UTF-8) one.
std::size_t displayWidth(const std::string& text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(const std::string& text);

// `name` as it stands when it is valid UTF-8 without characters that need escaping (below),
// quotes or backslashes; otherwise in double quotes with \n, \t, \\ and \" escapes, \xHH for
// C0 controls, DEL and bytes that are not UTF-8, and \u{HHHH} for C1 controls, the line and
// paragraph separators and the bidirectional controls. A table row stays one line, and every
// byte can be told.
std::string quotedName(const std::string& name);

// `text` with every `from` in it (not empty) replaced by `to`.
std::string replacedAll(std::string text, const std::string& from, const std::string& to);

// `text` in double quotes, with the escapes of quotedName: for a value that must be seen as
// it is, even when it is empty or ends in blanks.
std::string quotedText(const std::string& text);

// `text` with the same escapes as quotedName but without quotes, for a message that may hold
// names: printed, it stays one line and moves nothing on the terminal.
std::string safeLine(const std::string& text);

// "1 byte", "2 bytes": `count` and `noun`, with an "s" unless it is 1.
std::string plural(std::size_t count, const char* noun);

// printf-style formatting into a string.
// (On Windows the checked format is that of MinGW's own printf, which the tool uses there.)
#ifdef __MINGW_PRINTF_FORMAT
std::string formatted(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// The bytes of `text` as lower-case hexadecimal, two digits each.
std::string hexOf(const std::string& text);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_DISPLAYTEXT_H
