// NumberText.h - whole numbers from the decimal text a user or a file gives ostrevel-host.
#ifndef OSTREVEL_TOOLS_COMMON_NUMBERTEXT_H
#define OSTREVEL_TOOLS_COMMON_NUMBERTEXT_H

#include <optional>
#include <string>

namespace host {

// The whole number `text` is, in signed decimal, when it is one within [low, high]: an
// optional '-' (only when `low` is negative: "-0" is no count of bytes) and decimal digits,
// leading zeros meaning nothing ("010" is 10). Nothing for an empty text, any other character
// (a blank, '+', "0x"), or a number out of range.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_NUMBERTEXT_H
