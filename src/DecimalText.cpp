// DecimalText.cpp - the decimal rule for integer attributes, and the text they are read back as.
#include "DecimalText.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <iterator>
#endif

namespace ostrevel {
namespace {

// A byte outside ASCII: what the parser is fed for a character that is no blank, sign or digit.
constexpr unsigned char NOT_ASCII = 0x80;

// The bytes the parser looks for, by character code: it is fed character codes (or, on
// Windows, bytes of the ANSI code page, which agrees with ASCII there), never bytes of the
// compiler's execution character set.
constexpr unsigned char CODE_SPACE = 0x20;
constexpr unsigned char CODE_TAB = 0x09;              // the first of TAB, LF, VT, FF, CR
constexpr unsigned char CODE_CARRIAGE_RETURN = 0x0D;  // the last of them
constexpr unsigned char CODE_PLUS = 0x2B;
constexpr unsigned char CODE_MINUS = 0x2D;
constexpr unsigned char CODE_DIGIT_ZERO = 0x30;
constexpr unsigned char CODE_DIGIT_NINE = 0x39;

// The decimal rule over narrowed bytes, fed one at a time: leading ASCII blanks, one optional
// sign, then digits accumulated modulo 2^32; the first other byte ends the number. Reads the
// whole text whatever its length. Never fails: no digits give 0.
class DecimalParser {
public:
    // False once the number has ended: later bytes change nothing.
    [[nodiscard]] bool wantsMore() const noexcept { return state_ != State::Done; }

    void feed(unsigned char c) noexcept {
        if (state_ == State::Leading) {
            if (c == CODE_SPACE || (c >= CODE_TAB && c <= CODE_CARRIAGE_RETURN)) {
                ++read_;
                return;
            }
            state_ = State::Digits;
            if (c == CODE_MINUS || c == CODE_PLUS) {
                negative_ = c == CODE_MINUS;
                ++read_;
                return;
            }
        }
        if (state_ == State::Digits && c >= CODE_DIGIT_ZERO && c <= CODE_DIGIT_NINE) {
            const auto digit = static_cast<std::uint32_t>(c - CODE_DIGIT_ZERO);
            // Past 2^32 - 1 the value wraps; note it for readers of the whole reading.
            if (value_ > (UINT32_MAX - digit) / 10U) {
                beyond32Bits_ = true;
            }
            value_ = value_ * 10U + digit;  // wraps
            ++read_;
            return;
        }
        state_ = State::Done;
    }

    [[nodiscard]] std::int32_t result() const noexcept {
        const std::uint32_t bits = negative_ ? 0U - value_ : value_;
        std::int32_t signedValue = 0;
        std::memcpy(&signedValue, &bits, sizeof signedValue);  // the 32 bits read as signed
        return signedValue;
    }

    [[nodiscard]] DecimalReading reading() const noexcept {
        constexpr std::uint32_t MOST_POSITIVE = 0x7FFFFFFFU;
        const bool wrapped = beyond32Bits_ || value_ > MOST_POSITIVE + (negative_ ? 1U : 0U);
        return DecimalReading{result(), read_, wrapped};
    }

private:
    enum class State { Leading, Digits, Done };
    State state_ = State::Leading;
    bool negative_ = false;
    bool beyond32Bits_ = false;
    std::uint32_t value_ = 0;  // unsigned: wraps modulo 2^32
    std::size_t read_ = 0;     // bytes taken as blanks, sign and digits
};

}  // namespace

#if defined(_WIN32)
unsigned long narrowingFlags(unsigned codePage) noexcept {
    const bool flagless = std::find(std::begin(FLAGLESS_CODE_PAGES), std::end(FLAGLESS_CODE_PAGES),
                                    codePage) != std::end(FLAGLESS_CODE_PAGES);
    return flagless ? 0 : WC_NO_BEST_FIT_CHARS;
}
#endif

DecimalReading readDecimal(const char16_t* text) {
    DecimalParser parser;
    if (text == nullptr) {
        return parser.reading();
    }
#if defined(_WIN32)
    // The text is narrowed through the ANSI code page, a chunk at a time, with the flags that
    // code page accepts (best-fit off where allowed, so that no character outside ASCII
    // becomes an ASCII blank, sign or digit).
    constexpr int CHUNK_CHARS = 64;
    constexpr int CHUNK_BYTES = 4 * CHUNK_CHARS;  // room for any code page's bytes per character
    const unsigned codePage = GetACP();
    const unsigned long flags = narrowingFlags(codePage);
    for (const char16_t* chunk = text; *chunk != u'\0' && parser.wantsMore();) {
        int count = 0;
        while (count < CHUNK_CHARS && chunk[count] != u'\0') {
            ++count;
        }
        char narrowed[CHUNK_BYTES];
        const int bytes = WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWCH>(chunk),
                                              count, narrowed, CHUNK_BYTES, nullptr, nullptr);
        if (bytes <= 0) {
            parser.feed(NOT_ASCII);  // text that cannot be narrowed ends the number
            break;
        }
        for (int i = 0; i < bytes && parser.wantsMore(); ++i) {
            parser.feed(static_cast<unsigned char>(narrowed[i]));
        }
        chunk += count;
    }
#else
    // Characters outside ASCII are never blanks, signs or digits; NOT_ASCII stands for them.
    for (const char16_t* c = text; *c != u'\0' && parser.wantsMore(); ++c) {
        parser.feed(*c < NOT_ASCII ? static_cast<unsigned char>(*c) : NOT_ASCII);
    }
#endif
    return parser.reading();
}

std::int32_t parseDecimal(const char16_t* text) {
    return readDecimal(text).value;
}

std::size_t formatDecimal(std::int32_t value, char16_t* buffer) {
    // Work on the magnitude as unsigned so that the most negative value needs no special case.
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        magnitude = 0U - magnitude;
    }
    char16_t digits[DECIMAL_TEXT_CHARS];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10U);
        magnitude /= 10U;
    } while (magnitude != 0U);
    std::size_t length = 0;
    if (value < 0) {
        buffer[length++] = u'-';
    }
    while (count > 0) {
        buffer[length++] = digits[--count];
    }
    buffer[length] = u'\0';
    return length;
}

}  // namespace ostrevel
