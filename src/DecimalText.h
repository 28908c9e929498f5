// DecimalText.h - integer attributes as wide decimal text: parsing what the broker sets and
// formatting what it reads back. Pure functions: no broker calls, no heap.
#ifndef OSTREVEL_SRC_DECIMALTEXT_H
#define OSTREVEL_SRC_DECIMALTEXT_H

#include <cstddef>
#include <cstdint>

namespace ostrevel {

// formatDecimal's longest text: a sign, ten digits and the terminator.
inline constexpr std::size_t DECIMAL_TEXT_CHARS = 12;

// What the decimal rule makes of a text: the 32-bit value the node holds, how far the rule
// read (the characters taken as blanks, sign and digits; the next one, if any, ended the
// number), and whether the number the text denotes lies outside 32 bits, so that the value
// holds it wrapped. For tools that tell users what the node made of their text.
struct DecimalReading {
    std::int32_t value;
    std::size_t charsRead;
    bool wrapped;
};

// The decimal rule, as parseDecimal applies it, with how far it read. On Windows `charsRead`
// counts the narrowed bytes, which are one per character for the ASCII the rule takes.
DecimalReading readDecimal(const char16_t* text);

// Wide decimal text to a 32-bit integer; never fails. Leading ASCII blanks, one optional
// sign, then digits, accumulated modulo 2^32; anything else ends the number. The whole text
// is read whatever its length, so a long run of leading blanks or zeros still parses.
// Characters outside ASCII are never blanks, signs or digits.
// On Windows the text is narrowed through the ANSI code page.
std::int32_t parseDecimal(const char16_t* text);

#if defined(_WIN32)
// Code pages for which WideCharToMultiByte refuses any flags (it fails with
// ERROR_INVALID_FLAGS): UTF-8, GB18030, UTF-7, the ISO-2022 and ISCII families, symbol.
inline constexpr unsigned FLAGLESS_CODE_PAGES[] = {42,    50220, 50221, 50222, 50225, 50227, 50229,
                                                   54936, 57002, 57003, 57004, 57005, 57006, 57007,
                                                   57008, 57009, 57010, 57011, 65000, 65001};

// The WideCharToMultiByte flags that narrowing uses under `codePage`: best-fit mapping off
// (WC_NO_BEST_FIT_CHARS) wherever the code page allows flags, 0 where it allows none (UTF-8
// and GB18030 among them), so that the conversion never fails for its flags.
unsigned long narrowingFlags(unsigned codePage) noexcept;
#endif

// Writes `value` as wide decimal text with its terminator into `buffer`, which holds
// DECIMAL_TEXT_CHARS characters. Returns the number of characters before the terminator.
std::size_t formatDecimal(std::int32_t value, char16_t* buffer);

}  // namespace ostrevel

#endif  // OSTREVEL_SRC_DECIMALTEXT_H
