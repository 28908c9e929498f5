// CodePage.h - text in an IBM CCSID, read through the system's conversion (iconv, or Windows'
// own): the MQIIH's character fields are in the code page the MQMD's CodedCharSetId names
// (ASCII-based or EBCDIC).
#ifndef OSTREVEL_TOOLS_CODEPAGE_H
#define OSTREVEL_TOOLS_CODEPAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The converter's name of a CCSID (iconv's: 819 "ISO-8859-1", 1208 "UTF-8", 37 "IBM037", 1047
// "IBM1047", 1252 "CP1252", ...; on Windows "CP" and its code page: 819 "CP28591", 1208
// "CP65001", 37 "CP37", ...), or nothing when the system converts no such code page.
std::optional<std::string> iconvName(std::int32_t ccsid);

// The substitution character a byte that does not convert becomes: SUB (U+001A), as a code
// page converter hands such a byte on. It is no letter of any IMS name.
inline constexpr char SUBSTITUTE = 0x1A;

// Text decoded from a code page: as UTF-8, and whether every byte converted.
struct DecodedText {
    std::string utf8;
    bool exact = true;
};

// For each byte value, the printable ASCII character it is in CCSID `ccsid`, or '.' (for a
// byte that is no such character alone, and for every byte of an unknown CCSID): the text
// column of a hex listing.
std::array<char, 256> printableCharacters(std::int32_t ccsid);

// `count` bytes in CCSID `ccsid` as UTF-8, or nothing when the CCSID is unknown. Each byte that
// is not text in it (or ends it cut short) becomes SUBSTITUTE and makes the text inexact. A
// byte of value 0 ends nothing: it becomes U+0000.
std::optional<DecodedText> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid);

}  // namespace host

#endif  // OSTREVEL_TOOLS_CODEPAGE_H
