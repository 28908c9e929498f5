// CodePageTest.cpp - text in a CCSID in-process, through this system's converter: every CCSID
// of the table, and the bytes the systems' converters once read differently (bits stripped,
// best fits, bytes a code page leaves undefined), which must read the same everywhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CcsidTable.h"
#include "platform/CodePageSystem.h"
#include "unload/CodePage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Every CCSID of the table converts here (under an emulator or wine some may be missing: the
// target's iconv modules, or a code page wine lacks), and reads "IIH " from its own bytes; a
// code page the system lacks is known as missing.
TEST(CodePage, EveryCcsidOfTheTableConverts) {
    const Bytes forms[] = {
        ascii("IIH "), {0xC9, 0xC9, 0xC8, 0x40}, {0x00, 0x49, 0x00, 0x49, 0x00, 0x48, 0x00, 0x20}};
    for (const host::CcsidRow& row : host::CCSID_TABLE) {
        if (!host::knowsCcsid(row.ccsid)) {
            EXPECT_TRUE(OSTREVEL_EMULATED) << row.ccsid << " " << row.iconvName;
            continue;
        }
        int read = 0;
        for (const Bytes& form : forms) {
            const auto decoded = host::decodeText(form.data(), form.size(), row.ccsid);
            ASSERT_TRUE(decoded) << row.ccsid;
            if (decoded->exact && decoded->utf8 == "IIH ") ++read;
        }
        EXPECT_EQ(read, 1) << row.ccsid;
    }
    EXPECT_FALSE(host::knowsCcsid(99999));
    EXPECT_FALSE(host::knowsCcsid(0));
    // A code page the system has no converter for is known to be missing, never used.
    const host::CcsidRow missing{99999, "NO-SUCH-CODE-PAGE", 99999, false, ""};
    EXPECT_FALSE(host::SystemCodePage(missing).ok());
}

// Text only when it converts back to the same bytes, and no byte the code page leaves
// undefined: the same text, substitutes and exactness on every system.
TEST(CodePage, BytesReadTheSameOnEverySystem) {
    struct Case {
        std::int32_t ccsid;
        Bytes bytes;
        std::string text;
    };
    const std::string sub(1, host::SUBSTITUTE);
    const Case cases[] = {
        // The high bit set in ASCII: not text (Windows' 20127 strips it: 'M', 'J', 'I').
        {367, {0xCD, 0xD1, 0xC9, 0x41}, sub + sub + sub + "A"},
        // The bytes 1250 to 1258 leave undefined, which Windows hands on as C1 controls.
        {1250, {0x81, 0x83, 0x88, 0x90, 0x98, 0x8A}, sub + sub + sub + sub + sub + "\xC5\xA0"},
        {1251, {0x98, 0x80}, sub + "\xD0\x82"},
        {1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x80}, sub + sub + sub + sub + sub + "\xE2\x82\xAC"},
        {5348, {0x81, 0x8D, 0x90, 0x41}, sub + sub + sub + "A"},
        {1253, {0x81, 0x88, 0x9F, 0xC1}, sub + sub + sub + "\xCE\x91"},
        {1254, {0x81, 0x8E, 0x9E, 0xD0}, sub + sub + sub + "\xC4\x9E"},
        {1255, {0x81, 0x9F, 0xCA, 0xE0}, sub + sub + sub + "\xD7\x90"},
        {1256, {0x81, 0xC7}, "\xD9\xBE\xD8\xA7"},
        {1257, {0x81, 0x9F, 0xC0}, sub + sub + "\xC4\x84"},
        // 1258: a combining mark stays its own character, never composed with the one before.
        {1258, {0x81, 0x41, 0xEC, 0xC3}, sub + "A\xCC\x81\xC4\x82"},
        // C1 controls where the code page defines them: text.
        {819, {0x81, 0x9F}, "\xC2\x81\xC2\x9F"},
        {37,
         {0x20, 0xC1},
         "\xC2\x80"
         "A"},
        // UTF-8: a byte that begins no character, and one cut short at the end.
        {1208, {0x41, 0xFF, 0x42, 0xC3}, "A" + sub + "B" + sub},
        // UTF-8: an overlong form, a surrogate and what lies beyond U+10FFFF are not text.
        {1208, {0xC0, 0x80, 0xED, 0xA0, 0x80, 0x41}, sub + sub + sub + sub + sub + "A"},
        {1208, {0xF4, 0x90, 0x80, 0x80, 0xF5, 0xA5, 0xA8, 0x90}, std::string(8, '\x1A')},
        // UTF-16: a lone surrogate is not text, and the decoding goes on one byte after it;
        // an odd last byte is not text either; a pair is one character.
        {1200, {0xD8, 0x3D, 0x00, 0x41, 0x00}, sub + "\xE3\xB4\x80\xE4\x84\x80"},
        {1200, {0x00, 0x41, 0x00}, "A" + sub},
        {1200, {0x00, 0x49, 0xD8, 0x3D, 0xDE, 0x00}, "I\xF0\x9F\x98\x80"},
        // A byte of value 0 ends nothing.
        {819, {0x41, 0x00, 0x42}, std::string("A\0B", 3)},
    };
    for (const Case& c : cases) {
        const auto decoded = host::decodeText(c.bytes.data(), c.bytes.size(), c.ccsid);
        if (!decoded) {
            // Under an emulator without the target's iconv modules only UTF-8 and ASCII are
            // built in.
            EXPECT_TRUE(OSTREVEL_EMULATED && c.ccsid != 1208 && c.ccsid != 367) << c.ccsid;
            continue;
        }
        EXPECT_EQ(decoded->utf8, c.text) << c.ccsid;
        EXPECT_EQ(decoded->exact, c.text.find(host::SUBSTITUTE) == std::string::npos) << c.ccsid;
    }
    const Bytes any = ascii("IIH ");
    EXPECT_FALSE(host::decodeText(any.data(), any.size(), 99999));
}

// A single-byte converter that acts as another system's may: each byte's character (or -1
// for none) and each character's byte (or -1), below U+0800, a run of bytes at once.
class FakeConversion final : public host::CodePageConversion {
public:
    FakeConversion(std::function<long(std::uint8_t)> decoding, std::function<long(long)> encoding)
        : decoding_(std::move(decoding)), encoding_(std::move(encoding)) {}
    std::optional<std::string> decode(const std::uint8_t* bytes, std::size_t count) override {
        std::string utf8;
        for (std::size_t i = 0; i < count; ++i) {
            const long c = decoding_(bytes[i]);
            if (c < 0) return std::nullopt;
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return utf8;
    }
    std::optional<std::string> encode(const std::string& utf8) override {
        std::string bytes;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            long c = lead;
            if (lead >= 0x80)
                c = ((lead & 0x1FL) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3FL);
            const long b = encoding_(c);
            if (b < 0) return std::nullopt;
            bytes.push_back(static_cast<char>(b));
        }
        return bytes;
    }

private:
    std::function<long(std::uint8_t)> decoding_;
    std::function<long(long)> encoding_;
};

// The rule over converters that get a byte wrong as some system's do: what they hand on is
// not text, whichever system's converter it is, also when the byte after it is.
TEST(CodePage, TheRuleCatchesWhatAConverterGetsWrong) {
    const auto latin1 = [](std::uint8_t b) { return static_cast<long>(b); };
    const auto same = [](long c) { return c < 0x100 ? c : -1; };
    const auto hebrew = [](std::uint8_t b) { return b == 0xCA ? 0x5BAL : b == 0xE0 ? 0x5D0L : b; };
    const auto hebrewBack = [](long c) { return c == 0x5BA ? 0xCAL : c == 0x5D0 ? 0xE0L : c; };
    const std::string sub(1, host::SUBSTITUTE);
    struct Case {
        const char* name;
        std::int32_t ccsid;
        FakeConversion conversion;
        Bytes bytes;
        std::string text;
    };
    Case cases[] = {
        {"bit 7 stripped",
         367,
         {[](std::uint8_t b) { return static_cast<long>(b & 0x7F); }, same},
         {0xCD, 0x4D},
         sub + "M"},
        {"a best fit back",
         1252,
         {latin1, [](long c) { return c == 0xE0 ? 'a' : c; }},
         {0xE0, 0x61},
         sub + "a"},
        {"undefined bytes as their C1 controls",
         1252,
         {latin1, same},
         {0x81, 0x41, 0x9F},
         sub + "A" + sub},
        {"C1 controls where the code page has them",
         819,
         {latin1, same},
         {0x81, 0x9F},
         "\xC2\x81\xC2\x9F"},
        {"a byte the systems' tables differ on",
         1255,
         {hebrew, hebrewBack},
         {0xCA, 0xE0},
         sub + "\xD7\x90"},
    };
    for (Case& c : cases) {
        const host::DecodedText decoded = host::decodeWith(c.conversion, *host::ccsidRow(c.ccsid),
                                                           c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decoded.utf8, c.text) << c.name;
        EXPECT_EQ(decoded.exact, c.text.find(host::SUBSTITUTE) == std::string::npos) << c.name;
    }
}

// The text column of a hex listing: in ASCII the printable bytes alone, the same table as a
// bare body's; in EBCDIC its letters.
TEST(CodePage, PrintableCharacters) {
    EXPECT_EQ(host::printableCharacters(367), host::asciiCharacters());
    EXPECT_EQ(host::asciiCharacters()[0x20], ' ');
    EXPECT_EQ(host::asciiCharacters()[0x7E], '~');
    EXPECT_EQ(host::asciiCharacters()[0x1F], '.');
    EXPECT_EQ(host::asciiCharacters()[0x7F], '.');
    const auto ebcdic = host::printableCharacters(500);
    if (host::knowsCcsid(500)) {
        EXPECT_EQ(ebcdic[0xC1], 'A');
        EXPECT_EQ(ebcdic[0x41], '.');  // no-break space: not printable ASCII
    }
    EXPECT_EQ(host::printableCharacters(99999)[0x41], '.');
}

}  // namespace
