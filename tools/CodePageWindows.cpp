// CodePageWindows.cpp - CCSIDs to Windows code pages, and decoding through the system's own
// conversion (MultiByteToWideChar), where there is no iconv.
#include <windows.h>

#include <algorithm>

#include "CodePage.h"
#include "platform/WideText.h"

namespace host {
namespace {

// CCSIDs whose Windows code page has another number. A CCSID not listed is the code page of
// the same number, where Windows has one (37, 437, 500, 850, 1047, 1140, 1250, ...).
struct MappedCcsid {
    std::int32_t ccsid;
    unsigned codePage;
};
constexpr unsigned UTF16_BIG_ENDIAN = 1201;  // not for MultiByteToWideChar: decoded here
constexpr MappedCcsid MAPPED_CCSIDS[] = {
    {273, 20273},    {277, 20277}, {278, 20278}, {280, 20280},  {284, 20284},
    {285, 20285},    {290, 20290}, {297, 20297}, {367, 20127},  {420, 20420},
    {423, 20423},    {424, 20424}, {819, 28591}, {871, 20871},  {880, 20880},
    {905, 20905},    {912, 28592}, {913, 28593}, {914, 28594},  {915, 28595},
    {916, 28598},    {920, 28599}, {923, 28605}, {1025, 21025}, {1200, UTF16_BIG_ENDIAN},
    {1208, CP_UTF8}, {5348, 1252},
};
// Windows' numbers that are no CCSID's code page of the same number.
constexpr unsigned NOT_SAME_NUMBER[] = {1200, 1201, 12000, 12001, 65000, 65001};

// The Windows code page of `ccsid` that this system converts, or 0.
unsigned codePageOf(std::int32_t ccsid) {
    if (ccsid <= 0) return 0;
    for (const MappedCcsid& mapped : MAPPED_CCSIDS) {
        if (mapped.ccsid == ccsid) {
            return mapped.codePage == UTF16_BIG_ENDIAN || IsValidCodePage(mapped.codePage) != 0
                       ? mapped.codePage
                       : 0;
        }
    }
    const auto same = static_cast<unsigned>(ccsid);
    if (std::find(std::begin(NOT_SAME_NUMBER), std::end(NOT_SAME_NUMBER), same) !=
        std::end(NOT_SAME_NUMBER)) {
        return 0;
    }
    return IsValidCodePage(same) != 0 ? same : 0;
}

// UTF-16 big-endian, which MultiByteToWideChar does not take: each unit, and a pair of
// surrogates that belong together; a lone surrogate or an odd last byte is not text.
void decodeUtf16BigEndian(const std::uint8_t* bytes, std::size_t count, DecodedText& decoded) {
    std::wstring wide;
    const auto flush = [&] {
        decoded.utf8 += platform::utf8Of(wide);
        wide.clear();
    };
    std::size_t at = 0;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<wchar_t>((static_cast<unsigned>(bytes[i]) << 8U) | bytes[i + 1]);
    };
    constexpr wchar_t HIGH_FIRST = 0xD800;
    constexpr wchar_t LOW_FIRST = 0xDC00;
    constexpr wchar_t LOW_LAST = 0xDFFF;
    while (at + 1 < count) {
        const wchar_t unit = unitAt(at);
        if (unit < HIGH_FIRST || unit > LOW_LAST) {
            wide.push_back(unit);
            at += 2;
        } else if (unit < LOW_FIRST && at + 3 < count && unitAt(at + 2) >= LOW_FIRST &&
                   unitAt(at + 2) <= LOW_LAST) {
            wide.push_back(unit);
            wide.push_back(unitAt(at + 2));
            at += 4;
        } else {
            flush();
            decoded.utf8.push_back(SUBSTITUTE);
            decoded.exact = false;
            ++at;
        }
    }
    flush();
    if (at < count) {
        decoded.utf8.push_back(SUBSTITUTE);
        decoded.exact = false;
    }
}

// The one character that `length` bytes at `bytes` are in `codePage`, or an empty text.
std::wstring oneCharacter(unsigned codePage, const std::uint8_t* bytes, int length) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    wchar_t wide[2] = {};
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, length, wide, 2);
    return count > 0 ? std::wstring(wide, static_cast<std::size_t>(count)) : std::wstring();
}

}  // namespace

std::optional<std::string> iconvName(std::int32_t ccsid) {
    const unsigned codePage = codePageOf(ccsid);
    if (codePage == 0) return std::nullopt;
    return "CP" + std::to_string(codePage);
}

std::optional<DecodedText> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid) {
    const unsigned codePage = codePageOf(ccsid);
    if (codePage == 0) return std::nullopt;
    DecodedText decoded;
    if (codePage == UTF16_BIG_ENDIAN) {
        decodeUtf16BigEndian(bytes, count, decoded);
        return decoded;
    }
    CPINFO info{};
    const int longest = GetCPInfo(codePage, &info) != 0 ? std::max<int>(info.MaxCharSize, 1) : 4;
    std::wstring wide;
    // A character at a time, the shortest run of bytes that is one: a byte that begins none
    // becomes the substitute, and the decoding goes on after it, as iconv's does.
    for (std::size_t at = 0; at < count;) {
        std::wstring character;
        int length = 1;
        for (; length <= longest && at + static_cast<std::size_t>(length) <= count; ++length) {
            character = oneCharacter(codePage, bytes + at, length);
            if (!character.empty()) break;
        }
        if (character.empty()) {
            decoded.utf8 += platform::utf8Of(wide);
            wide.clear();
            decoded.utf8.push_back(SUBSTITUTE);
            decoded.exact = false;
            ++at;
        } else {
            wide += character;
            at += static_cast<std::size_t>(length);
        }
    }
    decoded.utf8 += platform::utf8Of(wide);
    return decoded;
}

}  // namespace host
