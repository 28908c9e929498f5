// CodePage.h - text in an IBM CCSID, read through the system's iconv: the MQIIH's character
// fields are in the code page the MQMD's CodedCharSetId names (ASCII-based or EBCDIC).
#ifndef OSTREVEL_TOOLS_CODEPAGE_H
#define OSTREVEL_TOOLS_CODEPAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The iconv name of a CCSID (819 "ISO-8859-1", 1208 "UTF-8", 37 "IBM037", 1047 "IBM1047",
// 1252 "CP1252", ...), or nothing when the system's iconv knows no such code page.
std::optional<std::string> iconvName(std::int32_t ccsid);

// `count` bytes in CCSID `ccsid` as UTF-8, or nothing when the CCSID is unknown or the bytes
// are not text in it. A byte of value 0 ends nothing: it becomes U+0000.
std::optional<std::string> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid);

}  // namespace host

#endif  // OSTREVEL_TOOLS_CODEPAGE_H
