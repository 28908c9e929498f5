// DisplayText.cpp - UTF-8 decoding, escaping, display widths and hexadecimal for ostrevel-host.
#include "DisplayText.h"

#include "CharacterClasses.h"
#include "Hex.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace host {
namespace {

// Characters that are never shown as they are: they break the line, reorder the text, or
// show as nothing, so that one name would look like another.
constexpr std::uint32_t ESCAPED_CHARACTERS[] = {
    0x061C,                                  // Arabic letter mark
    0x200B, 0x2060, 0xFEFF,                  // zero-width space, word joiner, byte order mark
    0x200E, 0x200F,                          // left-to-right and right-to-left marks
    0x2028, 0x2029,                          // line and paragraph separators
    0x202A, 0x202B, 0x202C, 0x202D, 0x202E,  // bidirectional embeddings and overrides
    0x2066, 0x2067, 0x2068, 0x2069,          // bidirectional isolates
};

// A well-formed UTF-8 sequence at text[i]: its length (0 when there is none) and value.
struct Sequence {
    std::size_t length;
    std::uint32_t value;
};

Sequence sequenceAt(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1FU, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0FU, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07U, smallest = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + length > text.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0U) != 0x80U) return {0, 0};
        value = (value << 6) | (byte(i + k) & 0x3FU);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < smallest || surrogate || value > 0x10FFFF) return {0, 0};
    return {length, value};
}

bool needsEscape(std::uint32_t c) {
    if (isC0OrDelete(c) || isC1Control(c)) return true;
    return std::any_of(std::begin(ESCAPED_CHARACTERS), std::end(ESCAPED_CHARACTERS),
                       [c](std::uint32_t escaped) { return c == escaped; });
}

std::string escaped(const char* format, unsigned value) {
    char buffer[16];
    (void)std::snprintf(buffer, sizeof buffer, format, value);  // fits: at most 10 characters
    return buffer;
}

// `text` with every character that needs it escaped; quotes and backslashes too when
// `quoting`.
std::string escapeAll(const std::string& text, bool quoting) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Sequence s = sequenceAt(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (s.length == 0) {
            out += escaped("\\x%02X", byte);
            ++i;
            continue;
        }
        if (s.value == '\n') {
            out += "\\n";
        } else if (s.value == '\t') {
            out += "\\t";
        } else if (quoting && (s.value == '"' || s.value == '\\')) {
            out += std::string("\\") + text[i];
        } else if (isC0OrDelete(s.value)) {
            out += escaped("\\x%02X", byte);
        } else if (needsEscape(s.value)) {
            out += escaped("\\u{%04X}", s.value);
        } else {
            out += text.substr(i, s.length);
        }
        i += s.length;
    }
    return out;
}

// Ranges of characters a terminal shows in two columns (East Asian Wide and Fullwidth) and in
// none (combining marks, zero-width characters), after Unicode's tables. Kept here rather than
// asked of the C library, whose answer depends on locale files that differ by platform (and
// are missing under an emulator).
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};
constexpr Range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

bool within(std::uint32_t c, const Range* begin, const Range* end) {
    for (const Range* r = begin; r != end; ++r) {
        if (c >= r->first && c <= r->last) return true;
    }
    return false;
}

int columnsOf(std::uint32_t c) {
    if (within(c, std::begin(ZERO_WIDTH), std::end(ZERO_WIDTH))) return 0;
    return within(c, std::begin(WIDE), std::end(WIDE)) ? 2 : 1;
}

}  // namespace

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Sequence s = sequenceAt(text, i);
        if (s.length == 0 || s.value < 0x80) {
            ++width;
            ++i;
            continue;
        }
        width += static_cast<std::size_t>(columnsOf(s.value));
        i += s.length;
    }
    return width;
}

std::string padRight(const std::string& text, std::size_t width) {
    const std::size_t used = displayWidth(text);
    return used >= width ? text : text + std::string(width - used, ' ');
}

std::string padLeft(const std::string& text, std::size_t width) {
    const std::size_t used = displayWidth(text);
    return used >= width ? text : std::string(width - used, ' ') + text;
}

bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const Sequence s = sequenceAt(text, i);
        if (s.length == 0) return false;
        i += s.length;
    }
    return true;
}

std::string quotedName(const std::string& name) {
    const std::string inside = escapeAll(name, true);
    return inside == name ? name : "\"" + inside + "\"";
}

std::string quotedText(const std::string& text) {
    return "\"" + escapeAll(text, true) + "\"";
}

std::string safeLine(const std::string& text) {
    return escapeAll(text, false);
}

std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::vector<char> buffer(length > 0 ? static_cast<std::size_t>(length) + 1 : 1);
    (void)std::vsnprintf(buffer.data(), buffer.size(), format, again);  // sized by the first call
    va_end(again);
    return {buffer.data(), buffer.size() - 1};
}

std::string hexOf(const std::string& text) {
    return hexText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), HexCase::Lower);
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace host
