// FileNames.cpp - the rules for the names Windows cannot take for a file's (devices, names
// ending in a blank or a dot), the same on every platform so that they are tested everywhere.
#include <algorithm>
#include <array>
#include <cctype>

#include "Files.h"

namespace host::platform {
namespace {

// What ends a device's name: a name is the device whatever follows one of these.
constexpr std::string_view DEVICE_NAME_END = ".:";
// What Windows drops at the end of a name.
constexpr std::string_view DROPPED_AT_END = " .";
// The superscript digits Windows takes as COM and LPT numbers too (UTF-8).
constexpr std::array<std::string_view, 3> SUPERSCRIPT_DIGITS = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

}  // namespace

bool isDeviceName(std::string_view part) {
    // The name before its first '.' or ':', without the blanks and dots Windows ignores at its
    // end.
    std::string_view stem = part.substr(0, part.find_first_of(DEVICE_NAME_END));
    while (!stem.empty() && DROPPED_AT_END.find(stem.back()) != std::string_view::npos) {
        stem.remove_suffix(1);
    }
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 6> DEVICES = {"CON", "PRN",    "AUX",
                                                         "NUL", "CONIN$", "CONOUT$"};
    if (std::find(DEVICES.begin(), DEVICES.end(), upper) != DEVICES.end()) return true;
    // COM1 to COM9 and LPT1 to LPT9, and the same with a superscript digit.
    const std::string_view number =
        std::string_view(upper).substr(std::min<std::size_t>(3, upper.size()));
    const bool port = upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0;
    const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
    const bool superscript = std::find(SUPERSCRIPT_DIGITS.begin(), SUPERSCRIPT_DIGITS.end(),
                                       number) != SUPERSCRIPT_DIGITS.end();
    return port && (digit || superscript);
}

std::optional<std::string> unusableNameReason(std::string_view part) {
    if (part == "." || part == "..") return std::nullopt;
    if (isDeviceName(part)) return std::string("is the name of a device on Windows, not of a file");
    if (!part.empty() && DROPPED_AT_END.find(part.back()) != std::string_view::npos) {
        return std::string("ends in a blank or a dot, which Windows drops from a name");
    }
    return std::nullopt;
}

}  // namespace host::platform
