// CodePage.cpp - what every platform's code page conversion shares: the printable characters
// of a code page, from its decoding of each byte. The decoding itself is the system's: iconv
// (CodePageIconv.cpp) or Windows' own (CodePageWindows.cpp).
#include "CodePage.h"

namespace host {

std::array<char, 256> printableCharacters(std::int32_t ccsid) {
    std::array<char, 256> table{};
    table.fill('.');
    if (!iconvName(ccsid)) return table;
    for (std::size_t value = 0; value < table.size(); ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::optional<DecodedText> one = decodeText(&byte, 1, ccsid);
        constexpr char FIRST_PRINTABLE = 0x20;
        constexpr char LAST_PRINTABLE = 0x7E;
        if (one && one->exact && one->utf8.size() == 1 && one->utf8[0] >= FIRST_PRINTABLE &&
            one->utf8[0] <= LAST_PRINTABLE) {
            table[value] = one->utf8[0];
        }
    }
    return table;
}

}  // namespace host
