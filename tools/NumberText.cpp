// NumberText.cpp - checked decimal conversion for option values and file fields.
#include "NumberText.h"

#include <exception>

namespace host {

std::optional<long long> wholeNumber(const std::string& text, long long low, long long high) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace host
