// Hex.cpp - the digit tables: 256 two-digit texts per case for encoding, and 65,536 pair values
// for decoding (a pair's two bytes index it; the value is the byte, or NOT_HEX).
#include "Hex.h"

#include <array>
#include <cstring>
#include <memory>

namespace host {
namespace {

constexpr char UPPER[] = "0123456789ABCDEF";
constexpr char LOWER[] = "0123456789abcdef";
constexpr int NOT_A_DIGIT = -1;
constexpr std::uint16_t NOT_HEX = 0x100;  // above every byte: one OR over a line tells
constexpr std::size_t BYTE_VALUES = 256;
constexpr std::size_t DECODE_STEP = 4;  // the pairs the decoding loop takes a step

// The value of a hex digit, or NOT_A_DIGIT, found in the digit lists themselves so that no
// character code is assumed.
int digitValue(unsigned char c) {
    for (int v = 0; v < 16; ++v) {
        if (c == static_cast<unsigned char>(UPPER[v]) || c == static_cast<unsigned char>(LOWER[v]))
            return v;
    }
    return NOT_A_DIGIT;
}

// The index of the pair of digits `first`, `second`: the two bytes read as one 16-bit
// value, in this machine's byte order, as the decoding loop reads them (one load a pair).
std::uint16_t pairIndex(unsigned char first, unsigned char second) {
    const unsigned char bytes[2] = {first, second};
    std::uint16_t index = 0;
    std::memcpy(&index, bytes, sizeof index);
    return index;
}

struct Tables {
    using Digits = std::array<char, 2>;  // a byte's two digits
    std::array<Digits, BYTE_VALUES> upper{};
    std::array<Digits, BYTE_VALUES> lower{};
    std::array<bool, BYTE_VALUES> digit{};
    std::array<std::uint16_t, BYTE_VALUES * BYTE_VALUES> pair{};
    Tables() {
        for (std::size_t b = 0; b < BYTE_VALUES; ++b) {
            upper[b] = {UPPER[b >> 4U], UPPER[b & 0x0FU]};
            lower[b] = {LOWER[b >> 4U], LOWER[b & 0x0FU]};
            digit[b] = digitValue(static_cast<unsigned char>(b)) != NOT_A_DIGIT;
        }
        for (unsigned high = 0; high < BYTE_VALUES; ++high) {
            const int h = digitValue(static_cast<unsigned char>(high));
            for (unsigned low = 0; low < BYTE_VALUES; ++low) {
                const int l = digitValue(static_cast<unsigned char>(low));
                pair[pairIndex(static_cast<unsigned char>(high), static_cast<unsigned char>(low))] =
                    h == NOT_A_DIGIT || l == NOT_A_DIGIT
                        ? NOT_HEX
                        : static_cast<std::uint16_t>(static_cast<unsigned>(h) << 4U |
                                                     static_cast<unsigned>(l));
            }
        }
    }
};

// Built once, on first use (about 130 KiB, kept off the stack and out of the binary).
const Tables& tables() {
    static const std::unique_ptr<const Tables> built = std::make_unique<const Tables>();
    return *built;
}

}  // namespace

void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count, HexCase letters,
               char separator) {
    const Tables& t = tables();
    const Tables::Digits* table = letters == HexCase::Upper ? t.upper.data() : t.lower.data();
    if (count == 0) return;
    const std::size_t width = separator == '\0' ? 2 : 3;
    const std::size_t start = out.size();
    out.resize(start + count * width - (width - 2));  // no separator after the last byte
    char* at = &out[start];
    if (width == 2) {  // nothing between the bytes
        (void)writeHex(at, bytes, count, letters);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (width == 3 && i != 0) *at++ = separator;
        const Tables::Digits& digits = table[bytes[i]];
        at[0] = digits[0];
        at[1] = digits[1];
        at += 2;
    }
}

char* writeHex(char* out, const std::uint8_t* bytes, std::size_t count, HexCase letters) {
    const Tables& t = tables();
    const Tables::Digits* table = letters == HexCase::Upper ? t.upper.data() : t.lower.data();
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out + 2 * i, table[bytes[i]].data(), 2);  // a byte's two digits, one copy
    }
    return out + 2 * count;
}

std::string hexText(const std::uint8_t* bytes, std::size_t count, HexCase letters, char separator) {
    std::string out;
    appendHex(out, bytes, count, letters, separator);
    return out;
}

bool isHexDigit(char c) {
    return tables().digit[static_cast<unsigned char>(c)];
}

HexPairs::HexPairs() : pair_(tables().pair.data()) {}

bool HexPairs::decode(const char* digits, std::size_t pairs, std::uint8_t* out) const {
    unsigned seen = 0;
    // Four pairs a step (a line of 25 bytes is six steps and one pair), then the rest.
    std::size_t i = 0;
    for (; i + DECODE_STEP <= pairs; i += DECODE_STEP) {
        for (std::size_t k = 0; k < DECODE_STEP; ++k) {  // unrolled: one load, lookup, store
            std::uint16_t index = 0;
            std::memcpy(&index, digits + 2 * (i + k), sizeof index);  // as pairIndex made it
            const unsigned value = pair_[index];
            out[i + k] = static_cast<std::uint8_t>(value);
            seen |= value;
        }
    }
    for (; i < pairs; ++i) {
        std::uint16_t index = 0;
        std::memcpy(&index, digits + 2 * i, sizeof index);  // indexes as pairIndex made it
        const unsigned value = pair_[index];
        out[i] = static_cast<std::uint8_t>(value);
        seen |= value;
    }
    return (seen & NOT_HEX) == 0;
}

bool HexPairs::check(const char* digits, std::size_t pairs) const {
    unsigned seen = 0;
    std::size_t i = 0;
    for (; i + DECODE_STEP <= pairs; i += DECODE_STEP) {
        for (std::size_t k = 0; k < DECODE_STEP; ++k) {  // unrolled: one load and lookup each
            std::uint16_t index = 0;
            std::memcpy(&index, digits + 2 * (i + k), sizeof index);  // as pairIndex made it
            seen |= pair_[index];                                     // a step's pair
        }
    }
    for (; i < pairs; ++i) {
        std::uint16_t index = 0;
        std::memcpy(&index, digits + 2 * i, sizeof index);  // indexes as pairIndex made it
        seen |= pair_[index];                               // a pair of the rest
    }
    return (seen & NOT_HEX) == 0;
}

bool decodeHexPairs(const char* digits, std::size_t pairs, std::uint8_t* out) {
    return HexPairs().decode(digits, pairs, out);
}

}  // namespace host
