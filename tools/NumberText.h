// NumberText.h - whole numbers from the decimal text a user or a file gives ostrevel-host.
#ifndef OSTREVEL_TOOLS_NUMBERTEXT_H
#define OSTREVEL_TOOLS_NUMBERTEXT_H

#include <optional>
#include <string>

namespace host {

// The whole number `text` is, in signed decimal, when it is one within [low, high]; nothing
// for an empty text, other characters, or a number out of range.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high);

// What the node's decimal rule reads of a text (leading blanks, a sign, digits), at any
// length: the number as its own decimal text (no leading zeros, no sign for zero), and the
// text the rule leaves unread.
struct DenotedNumber {
    std::string text;
    std::string rest;
};
DenotedNumber denotedNumber(const std::string& value);

}  // namespace host

#endif  // OSTREVEL_TOOLS_NUMBERTEXT_H
