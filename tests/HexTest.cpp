// HexTest.cpp - the one hex encoder and decoder: every byte both ways, in both cases, with
// its leading zero; the bounds of the digit ranges; and the shown forms built on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/DisplayText.h"
#include "common/Hex.h"

namespace {

using host::HexCase;

TEST(Hex, EveryByteEncodesAsTwoDigitsAndDecodesBack) {
    std::vector<std::uint8_t> all(256);
    for (std::size_t b = 0; b < all.size(); ++b) all[b] = static_cast<std::uint8_t>(b);
    const std::string upper = host::hexText(all.data(), all.size());
    const std::string lower = host::hexText(all.data(), all.size(), HexCase::Lower);
    ASSERT_EQ(upper.size(), 512U);
    EXPECT_EQ(upper.substr(0, 8), "00010203");
    EXPECT_EQ(upper.substr(std::size_t{0x9E} * 2, 12), "9E9FA0A1A2A3");
    EXPECT_EQ(upper.substr(496), "F8F9FAFBFCFDFEFF");
    EXPECT_EQ(lower.substr(std::size_t{0x0A} * 2, 12), "0a0b0c0d0e0f");
    EXPECT_EQ(lower.substr(496), "f8f9fafbfcfdfeff");
    for (const std::string& text : {upper, lower}) {
        std::vector<std::uint8_t> back(256);
        EXPECT_TRUE(host::decodeHexPairs(text.data(), back.size(), back.data()));
        EXPECT_EQ(back, all);
    }
}

TEST(Hex, SeparatorsAndCaseAreParameters) {
    const std::uint8_t bytes[] = {0x01, 0xFF, 0x00, 0xA0};
    EXPECT_EQ(host::hexText(bytes, 4, HexCase::Upper, ' '), "01 FF 00 A0");
    EXPECT_EQ(host::hexText(bytes, 1, HexCase::Upper, ' '), "01");
    EXPECT_EQ(host::hexText(bytes, 0, HexCase::Upper, ' '), "");
    std::string out = "X ";
    host::appendHex(out, bytes, 4, HexCase::Lower);
    EXPECT_EQ(out, "X 01ff00a0");
    // What is shown of a name or a header field keeps every leading zero.
    EXPECT_EQ(host::hexOf("\x01\xff\x2e"), "01ff2e");
    EXPECT_EQ(host::hexOf(std::string(16, '\0')), std::string(32, '0'));
}

// Each character just outside a digit range is refused, in either position of a pair.
TEST(Hex, OnlyTheTwentyTwoDigitsDecode) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool digit =
            (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
        EXPECT_EQ(host::isHexDigit(ch), digit) << c;
        for (const std::string& pair : {std::string{ch, '0'}, std::string{'0', ch}}) {
            std::uint8_t byte = 0;
            EXPECT_EQ(host::decodeHexPairs(pair.data(), 1, &byte), digit) << c;
        }
    }
    std::uint8_t out[3];
    EXPECT_FALSE(host::decodeHexPairs("00G000", 3, out));
    EXPECT_FALSE(host::decodeHexPairs("0000 0", 3, out));
    EXPECT_TRUE(host::decodeHexPairs("fFaA09", 3, out));
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xAA);
    EXPECT_EQ(out[2], 0x09);
}

}  // namespace
