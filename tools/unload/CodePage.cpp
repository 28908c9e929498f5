// CodePage.cpp - what counts as text in a code page, the same on every system: each run of
// bytes decoded by the system's converter (CodePageSystem.h) and encoded back, text only when
// that gives the same bytes; and the printable characters of a code page.
#include "CodePage.h"

#include <cstring>

#include "common/CharacterClasses.h"
#include "common/DisplayText.h"
#include "platform/CodePageSystem.h"

namespace host {
namespace {

// The longest run of bytes one character takes in any code page of the table (UTF-8, and a
// surrogate pair of UTF-16).
constexpr std::size_t LONGEST_CHARACTER = 4;

// True when `utf8` is one C1 control, U+0080 to U+009F (C2 80 to C2 9F).
bool isC1Control(const std::string& utf8) {
    constexpr unsigned char LEAD = 0xC2;  // U+0080 to U+00BF are C2 and the character's byte
    return utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == LEAD &&
           host::isC1Control(static_cast<unsigned char>(utf8[1]));
}

// True when `utf8` (valid UTF-8) is one character: one lead byte, the rest continuations.
bool isOneCharacter(const std::string& utf8) {
    std::size_t leads = 0;
    constexpr unsigned char CONTINUATION_MASK = 0xC0;
    constexpr unsigned char CONTINUATION = 0x80;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & CONTINUATION_MASK) != CONTINUATION) ++leads;
    }
    return leads == 1;
}

// The character `count` bytes at `bytes` are in the code page, when they are one and text by
// the rule. (A longer run that decodes to several characters would let a byte that is no
// text alone pass with the next.)
std::optional<std::string> textOf(CodePageConversion& conversion, const CcsidRow& row,
                                  const std::uint8_t* bytes, std::size_t count) {
    std::optional<std::string> utf8 = conversion.decode(bytes, count);
    // A converter may hand on what is no character (UTF-8 beyond U+10FFFF): not text either.
    if (!utf8 || !isValidUtf8(*utf8) || !isOneCharacter(*utf8)) return std::nullopt;
    const std::optional<std::string> back = conversion.encode(*utf8);
    if (!back || back->size() != count || std::memcmp(back->data(), bytes, count) != 0) {
        return std::nullopt;
    }
    if (row.noC1Controls && isC1Control(*utf8)) return std::nullopt;
    if (count == 1 && bytes[0] != 0 &&
        std::strchr(row.disputedBytes, static_cast<char>(bytes[0])) != nullptr) {
        return std::nullopt;
    }
    return utf8;
}

}  // namespace

bool knowsCcsid(std::int32_t ccsid) {
    const CcsidRow* row = ccsidRow(ccsid);
    return row != nullptr && SystemCodePage(*row).ok();
}

DecodedText decodeWith(CodePageConversion& conversion, const CcsidRow& row,
                       const std::uint8_t* bytes, std::size_t count) {
    DecodedText decoded;
    // A character at a time, the shortest run of bytes that is one: a byte that begins none
    // becomes the substitute, and the decoding goes on after it.
    for (std::size_t at = 0; at < count;) {
        std::optional<std::string> character;
        std::size_t length = 1;
        for (; length <= LONGEST_CHARACTER && at + length <= count; ++length) {
            character = textOf(conversion, row, bytes + at, length);
            if (character) break;
        }
        if (character) {
            decoded.utf8 += *character;
            at += length;
        } else {
            decoded.utf8.push_back(SUBSTITUTE);
            decoded.exact = false;
            ++at;
        }
    }
    return decoded;
}

std::optional<DecodedText> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid) {
    const CcsidRow* row = ccsidRow(ccsid);
    if (row == nullptr) return std::nullopt;
    SystemCodePage system(*row);
    if (!system.ok()) return std::nullopt;
    return decodeWith(system, *row, bytes, count);
}

std::array<char, 256> asciiCharacters() {
    std::array<char, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] =
            isPrintableAscii(static_cast<std::uint32_t>(value)) ? static_cast<char>(value) : '.';
    }
    return table;
}

std::array<char, 256> printableCharacters(std::int32_t ccsid) {
    std::array<char, 256> table{};
    table.fill('.');
    if (!knowsCcsid(ccsid)) return table;
    for (std::size_t value = 0; value < table.size(); ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::optional<DecodedText> one = decodeText(&byte, 1, ccsid);
        if (one && one->exact && one->utf8.size() == 1 &&
            isPrintableAscii(static_cast<unsigned char>(one->utf8[0]))) {
            table[value] = one->utf8[0];
        }
    }
    return table;
}

}  // namespace host
