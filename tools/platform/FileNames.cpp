// FileNames.cpp - the rule for the names that are devices on Windows, the same on every
// platform so that it is tested everywhere.
#include <algorithm>
#include <array>
#include <cctype>

#include "Files.h"

namespace host::platform {

bool isDeviceName(std::string_view part) {
    // The name before its first '.', without the blanks and dots Windows ignores at its end.
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::array<std::string_view, 6> DEVICES = {"CON", "PRN",    "AUX",
                                                         "NUL", "CONIN$", "CONOUT$"};
    if (std::find(DEVICES.begin(), DEVICES.end(), upper) != DEVICES.end()) return true;
    // COM1 to COM9 and LPT1 to LPT9.
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace host::platform
