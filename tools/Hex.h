// Hex.h - bytes as hexadecimal digits and back, by table: the one encoder and decoder of the
// tool, for data lines of unload files (most of such a file), names and header fields.
#ifndef OSTREVEL_TOOLS_HEX_H
#define OSTREVEL_TOOLS_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class HexCase { Upper, Lower };

// Appends `count` bytes at `bytes` to `out` as two digits each, in `letters`' case, with
// `separator` between bytes ('\0': none).
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count,
               HexCase letters = HexCase::Upper, char separator = '\0');

// `count` bytes at `bytes` as hexadecimal (as appendHex).
std::string hexText(const std::uint8_t* bytes, std::size_t count, HexCase letters = HexCase::Upper,
                    char separator = '\0');

// True when `c` is a hex digit, of either case.
bool isHexDigit(char c);

// Decodes `pairs` digit pairs at `digits` (either case) into `pairs` bytes at `out`. True when
// every digit was hex; otherwise what `out` holds is unspecified. No branch per digit: one
// table lookup per pair, so that a line of data decodes at memory speed.
bool decodeHexPairs(const char* digits, std::size_t pairs, std::uint8_t* out);

}  // namespace host

#endif  // OSTREVEL_TOOLS_HEX_H
