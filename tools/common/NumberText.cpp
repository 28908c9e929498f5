// NumberText.cpp - checked decimal conversion for option values and file fields.
#include "NumberText.h"

#include <charconv>

namespace host {

std::optional<long long> wholeNumber(const std::string& text, long long low, long long high) {
    // from_chars takes exactly an optional '-' and decimal digits: no blanks, no '+', no base
    // prefix, so that "08" is 8 and "0x10" is no number.
    long long value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value, 10);
    // A number that cannot be negative takes no sign: "-0" is refused as "+1" and "-1" are.
    const bool signRefused = low >= 0 && !text.empty() && text[0] == '-';
    if (text.empty() || signRefused || read.ec != std::errc() || read.ptr != end || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace host
