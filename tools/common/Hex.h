// Hex.h - bytes as hexadecimal digits and back, by table: the one encoder and decoder of the
// tool, for data lines of unload files (most of such a file), names and header fields.
#ifndef OSTREVEL_TOOLS_COMMON_HEX_H
#define OSTREVEL_TOOLS_COMMON_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class HexCase { Upper, Lower };

// Appends `count` bytes at `bytes` to `out` as two digits each, in `letters`' case, with
// `separator` between bytes ('\0': none).
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count,
               HexCase letters = HexCase::Upper, char separator = '\0');

// Writes `count` bytes at `bytes` as two digits each, in `letters`' case, at `out`, which has
// room for 2 * count characters; returns the end of what it wrote. For text made in place.
char* writeHex(char* out, const std::uint8_t* bytes, std::size_t count,
               HexCase letters = HexCase::Upper);

// `count` bytes at `bytes` as hexadecimal (as appendHex).
std::string hexText(const std::uint8_t* bytes, std::size_t count, HexCase letters = HexCase::Upper,
                    char separator = '\0');

// True when `c` is a hex digit, of either case.
bool isHexDigit(char c);

// Digit pairs (either case) read by table: no branch per digit, one lookup per pair, so that a
// file of data lines decodes at memory speed. Fetch one for a run of lines: the table is
// looked up once.
class HexPairs {
public:
    HexPairs();
    // Decodes `pairs` pairs at `digits` into `pairs` bytes at `out`. True when every digit was
    // hex; otherwise what `out` holds is unspecified.
    bool decode(const char* digits, std::size_t pairs, std::uint8_t* out) const;
    // True when every digit of `pairs` pairs at `digits` is hex; writes nothing (a check that
    // keeps no bytes).
    [[nodiscard]] bool check(const char* digits, std::size_t pairs) const;

private:
    const std::uint16_t* pair_;  // a pair's value by its two bytes, or above 0xFF
};

// HexPairs().decode(digits, pairs, out), for a single field.
bool decodeHexPairs(const char* digits, std::size_t pairs, std::uint8_t* out);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_HEX_H
