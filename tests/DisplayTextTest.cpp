// DisplayTextTest.cpp - names shown as the tool shows them: escaped at every bound of the control,
// separator and bidirectional characters.
#include <gtest/gtest.h>

#include <string>

#include "common/DisplayText.h"
#include "common/Hex.h"

namespace {

TEST(DisplayText, NamesAreEscapedAtEveryBound) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain.bin", "plain.bin"},
        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},  // UTF-8 as it stands
        {"a\nb", "\"a\\nb\""},
        {"a\\nb", "\"a\\\\nb\""},  // a backslash and n: not a newline
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\x1F", "\"\\x1F\""},
        {"~", "~"},
        {"\x7F", "\"\\x7F\""},
        {"\xC2\xA0", "\xC2\xA0"},             // U+00A0, past the C1 controls
        {"\xC2\x9F", "\"\\u{009F}\""},        // U+009F, the last C1 control
        {"\xC2\x80", "\"\\u{0080}\""},        // U+0080, the first
        {"\xE2\x80\xA9", "\"\\u{2029}\""},    // paragraph separator
        {"\xE2\x80\xAE", "\"\\u{202E}\""},    // right-to-left override
        {"\xEF\xBB\xBF#", "\"\\u{FEFF}#\""},  // a byte order mark: invisible
        {"a\xE2\x80\x8B"
         "b",
         "\"a\\u{200B}b\""},                               // a zero-width space
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},          // U+10FFFF
        {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // past U+10FFFF
        {"\xFF", "\"\\xFF\""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::quotedName(c.name), c.shown) << c.shown;
    EXPECT_FALSE(host::isValidUtf8("\xF4\x90\x80\x80"));
    EXPECT_EQ(host::hexOf("\xF4\x90"), "f490");
}

}  // namespace
