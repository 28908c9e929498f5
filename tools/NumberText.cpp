// NumberText.cpp - checked decimal conversion for option values and file fields, and what the
// node's decimal rule reads of a text.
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

DenotedNumber denotedNumber(const std::string& value) {
    std::size_t i = value.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return {"0", ""};
    const bool negative = value[i] == '-';
    if (value[i] == '-' || value[i] == '+') ++i;
    std::string digits;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (!digits.empty() || value[i] != '0') digits.push_back(value[i]);
    }
    if (digits.empty()) return {"0", value.substr(i)};
    return {(negative ? "-" : "") + digits, value.substr(i)};
}

}  // namespace host
