// CodePage.h - text in an IBM CCSID, read through the system's conversion (iconv, or Windows'
// own): the MQIIH's character fields are in the code page the MQMD's CodedCharSetId names
// (ASCII-based or EBCDIC).
#ifndef OSTREVEL_TOOLS_REPLAY_CODEPAGE_H
#define OSTREVEL_TOOLS_REPLAY_CODEPAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/CodePageSystem.h"

namespace host {

// True when the tool reads text in `ccsid` here: a CCSID of its table (CcsidTable.h) whose
// converter this system has.
bool knowsCcsid(std::int32_t ccsid);

// The substitution character a byte that does not convert becomes: SUB (U+001A), as a code
// page converter hands such a byte on. It is no letter of any IMS name.
inline constexpr char SUBSTITUTE = 0x1A;

// Text decoded from a code page: as UTF-8, and whether every byte converted.
struct DecodedText {
    std::string utf8;
    bool exact = true;
};

// For each byte value, the byte itself when it is printable ASCII, or '.': the text column of
// a body taken as ASCII.
std::array<char, 256> asciiCharacters();

// For each byte value, the printable ASCII character it is in CCSID `ccsid`, or '.' (for a
// byte that is no such character alone, and for every byte of an unknown CCSID): the text
// column of a hex listing.
std::array<char, 256> printableCharacters(std::int32_t ccsid);

// `count` bytes in CCSID `ccsid` as UTF-8, or nothing when the CCSID is unknown. A run of
// bytes is text only when it decodes to characters that encode back to the same bytes (no
// bit stripped, no best fit), and is no byte the CCSID's row leaves undefined; each byte that
// is not text (or ends the text cut short) becomes SUBSTITUTE and makes the text inexact. A
// byte of value 0 ends nothing: it becomes U+0000.
std::optional<DecodedText> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid);

// `count` bytes of the code page of `row` as decodeText reads them, through
// `conversion`: the rule of what is text, the same for every system's converter.
DecodedText decodeWith(CodePageConversion& conversion, const CcsidRow& row,
                       const std::uint8_t* bytes, std::size_t count);

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_CODEPAGE_H
