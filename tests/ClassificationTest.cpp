// ClassificationTest.cpp - policy decoding, the making and matching of Format texts, and
// the full convert/forward/fail decision table.
#include <cstring>

#include "Classification.h"
#include "TestSupport.h"

namespace {

using namespace ostrevel;

// Makes a Format read as evaluation does: fill, let "the broker" write `value` with its
// terminator.
FormatBuffers formatText(const std::u16string& value) {
    FormatBuffers buffers;
    // The buffers are filled before the copy, so every character after the written terminator
    // keeps the fill, as after a real read. The copy takes size() + 1 characters, e.g. 6 for
    // "MQIMS", terminator included, so buffers.wide must hold that many.
    prepareFormatBuffers(buffers);
    std::memcpy(buffers.wide, value.c_str(), (value.size() + 1) * sizeof(char16_t));
    return buffers;
}

NodePolicy policyFor(const std::u16string& msgtypes, const std::u16string& direction = u"") {
    // Both values go in as terminated strings, so the default empty direction is a real empty
    // text; 256 caps how many characters decoding may read.
    return decodePolicy(msgtypes.c_str(), direction.c_str(), 256);
}

// Keywords match only as an uppercase prefix at the very start, so "ANYTHING" counts as ANY while
// "any", " IMSIIH" and "IMSII" fall back to accepting others, like an empty value.
TEST(Classification, DecodesMsgtypesByLeadingKeyword) {
    struct Case {
        std::u16string msgtypes;
        bool acceptOthers;
        bool iihOnly;
    };
    const Case cases[] = {
        {u"ANY", true, false},
        {u"ANYTHING", true, false},
        {u"IMSIIH", false, true},
        {u"IMSIIHX", false, true},
        {u"ALLIMS", false, false},
        {u"ALLIMSX", false, false},
        {u"", true, false},
        {u"any", true, false},
        {u"imsiih", true, false},
        {u"allims", true, false},
        {u" IMSIIH", true, false},
        {u"AN", true, false},
        {u"IMSII", true, false},
        {u"OTHER", true, false},
        {u"I\u0100MSIIH", true, false},  // narrowed to "I" only
        {u"IMSIIH\u0100", false, true},  // the keyword is whole before the wide character
        // U+0149's low byte is "I": narrowing stops at it, it never stands for "I".
        {u"\u0149MSIIH", true, false},
        {u"ALL\u0149MS", true, false},
    };
    for (const Case& c : cases) {
        const NodePolicy policy = policyFor(c.msgtypes);
        EXPECT_EQ(policy.acceptOthers, c.acceptOthers) << brokersim::narrow(c.msgtypes);
        EXPECT_EQ(policy.iihOnly, c.iihOnly) << brokersim::narrow(c.msgtypes);
    }
}

// Only a value starting with uppercase "TOIMS" gives ToIms; lowercase, shortened, space-led, empty
// or wide-charactered values all give FromIms.
TEST(Classification, DecodesDirection) {
    struct Case {
        std::u16string direction;
        Direction expected;
    };
    const Case cases[] = {{u"TOIMS", Direction::ToIms},       {u"TOIMSX", Direction::ToIms},
                          {u"toims", Direction::FromIms},     {u"TOIM", Direction::FromIms},
                          {u" TOIMS", Direction::FromIms},    {u"", Direction::FromIms},
                          {u"FROMIMS", Direction::FromIms},   {u"TO\u0149IMS", Direction::FromIms},
                          {u"TO\u0149MS", Direction::FromIms}};
    for (const Case& c : cases) {
        EXPECT_EQ(policyFor(u"ANY", c.direction).direction, c.expected)
            << brokersim::narrow(c.direction);
    }
}

TEST(Classification, DecodingReadsNoFurtherThanItIsAllowed) {
    // A value without a terminator within the allowed characters is measured only that far.
    std::u16string unterminated(300, u'A');
    unterminated.replace(0, 6, u"IMSIIH");
    // The string's own terminator lies at index 300, past the 256 allowed, so decoding must stop
    // at the cap; the leading "IMSIIH" still decodes.
    const NodePolicy policy = decodePolicy(unterminated.data(), u"TOIMS", 256);
    EXPECT_TRUE(policy.iihOnly);
    // Null pointers decode as empty values: direction FromIms.
    EXPECT_EQ(decodePolicy(nullptr, nullptr, 256).direction, Direction::FromIms);
}

// A value matches a Format constant when it is a leading part of it, so "MQ" and "" match both
// constants. "MQIMS " matches only "MQIMS   ", since index 5 is ' ' there and 'V' in "MQIMSVS ".
TEST(Classification, FormatMatchesLeadingParts) {
    struct Case {
        std::u16string value;
        bool matchesIms;
        bool matchesImsvs;
    };
    const Case cases[] = {
        {u"MQIMS   ", true, false},
        {u"MQIMS", true, true},
        {u"MQIMSVS ", false, true},
        {u"MQIMSVS", false, true},
        {u"MQIMS ", true, false},
        {u"", true, true},
        {u"MQ", true, true},
        {u"MQIMSVS  ", false, false},
        {u"MQIMS    ", false, false},
        {u"mqims   ", false, false},
        {u"MQSTR   ", false, false},
        {u"MQ\u0130MS   ", false, false},           // a wide character: matches neither
        {std::u16string(79, u' '), false, false},   // long: never matches
        {std::u16string(80, u'M'), false, false},   // no terminator within 80 bytes
        {std::u16string(150, u'M'), false, false},  // longer than the narrowed part
    };
    for (const Case& c : cases) {
        const FormatBuffers buffers = formatText(c.value);
        // Each value is tried against both constants because the short ones belong to both.
        EXPECT_EQ(formatMatches(buffers, FORMAT_IMS), c.matchesIms) << brokersim::narrow(c.value);
        EXPECT_EQ(formatMatches(buffers, FORMAT_IMSVS), c.matchesImsvs)
            << brokersim::narrow(c.value);
    }
}

TEST(Classification, FormatMatchingLooksNoFurtherThanANameAndItsTerminator) {
    // A wide character ends the value as narrowing would: what follows never matches.
    EXPECT_FALSE(formatMatches(formatText(u"MQ\u0100"), FORMAT_IMS));
    EXPECT_FALSE(formatMatches(formatText(u"MQIMS\u2000"), FORMAT_IMSVS));
    // A broker that reports success but writes nothing leaves the fill: no match.
    FormatBuffers untouched;
    prepareFormatBuffers(untouched);
    // Every character the match reads starts as the fill 0x2020, never 0, so an unwritten buffer
    // has no terminator to end a name at.
    for (std::size_t i = 0; i < FORMAT_MATCH_CHARS; ++i) EXPECT_EQ(untouched.wide[i], 0x2020);
    EXPECT_FALSE(formatMatches(untouched, FORMAT_IMS));
    // Only the first 9 characters are read: what lies behind them is never looked at.
    FormatBuffers full = formatText(u"MQIMS   ");
    // Index 8 holds the terminator of the 8-character "MQIMS   "; overwriting it makes a
    // 9-character value, longer than the name, so it must fail.
    full.wide[8] = u'X';
    EXPECT_FALSE(formatMatches(full, FORMAT_IMS));
    full.wide[8] = u'\0';
    // With the terminator restored, a character at index 9 lies outside the part that is read and
    // cannot spoil the match.
    full.wide[9] = u'X';
    EXPECT_TRUE(formatMatches(full, FORMAT_IMS));
}

// How the Format values of one message look in the decision table's columns.
enum class Column { ImsWithIih, ImsWithoutIih, ImsvsOnly, Neither };

// One test message: its MQMD Format, whether its MQIIH can be fetched, and that header's Format.
struct Message {
    std::u16string mqmd;
    bool iihReadable;
    std::u16string iih;
};

// The fetch lambda takes no captures, so it reaches the message and the counter through the void
// pointer to State. State lives on this stack frame, which outlasts the classifyMessage call that
// uses it.
Classification classify(const NodePolicy& policy, const Message& message, int& iihFetches) {
    struct State {
        const Message* message;
        int* fetches;
    } state{&message, &iihFetches};
    FormatBuffers buffers = formatText(message.mqmd);
    auto fetch = [](void* s, FormatBuffers& b) {
        auto* st = static_cast<State*>(s);
        ++*st->fetches;
        // A false return stands for an MQIIH that cannot be read; the buffers are left as they
        // were.
        if (!st->message->iihReadable) return false;
        b = formatText(st->message->iih);
        return true;
    };
    return classifyMessage(policy, buffers, IihFormatSource{fetch, &state});
}

TEST(Classification, DecisionTable) {
    const Outcome C = Outcome::Convert;
    const Outcome W = Outcome::Forward;
    const Outcome F = Outcome::Fail;
    struct Row {
        std::u16string msgtypes;
        Outcome imsWithIih, imsWithoutIih, imsvsOnly, neither;
    };
    // Lowercase "imsiih" and the empty value both decode as ANY, so their rows must equal ANY's
    // row.
    const Row rows[] = {{u"ANY", C, F, C, W},
                        {u"IMSIIH", C, F, F, F},
                        {u"ALLIMS", C, F, C, F},
                        {u"", C, F, C, W},
                        {u"imsiih", C, F, C, W}};
    // Several messages for each column, from the edge cases worth keeping.
    const std::vector<std::pair<Column, Message>> messages = {
        {Column::ImsWithIih, {u"MQIMS   ", true, u"MQIMSVS "}},
        {Column::ImsWithIih, {u"MQIMS", true, u"MQIMSVS"}},
        {Column::ImsWithIih, {u"", true, u"MQIMSVS "}},
        {Column::ImsWithIih, {u"MQIMS   ", true, u""}},
        {Column::ImsWithoutIih, {u"MQIMS   ", false, u""}},
        {Column::ImsWithoutIih, {u"", false, u""}},
        {Column::ImsWithoutIih, {u"MQIMS   ", true, u"MQIMS   "}},
        {Column::ImsWithoutIih, {u"MQIMS   ", true, u"MQIMSVS  "}},
        {Column::ImsWithoutIih, {u"MQIMS   ", true, u"MQSTR   "}},
        {Column::ImsvsOnly, {u"MQIMSVS ", false, u""}},
        {Column::ImsvsOnly, {u"MQIMSVS", false, u""}},
        {Column::Neither, {u"MQSTR   ", false, u""}},
        {Column::Neither, {u"mqims   ", false, u""}},
        {Column::Neither, {u"MQIMS\u0100", false, u""}},
        {Column::Neither, {std::u16string(100, u'M'), false, u""}},
    };
    for (const Row& row : rows) {
        const NodePolicy policy = policyFor(row.msgtypes);
        for (const auto& [column, message] : messages) {
            int fetches = 0;
            // The message's column picks which of the row's four outcomes is expected.
            const Outcome expected = column == Column::ImsWithIih      ? row.imsWithIih
                                     : column == Column::ImsWithoutIih ? row.imsWithoutIih
                                     : column == Column::ImsvsOnly     ? row.imsvsOnly
                                                                       : row.neither;
            EXPECT_EQ(classify(policy, message, fetches).outcome, expected)
                << brokersim::narrow(row.msgtypes) << " / " << brokersim::narrow(message.mqmd)
                << " / " << brokersim::narrow(message.iih);
            // The MQIIH is looked at only when the MQMD Format matches "MQIMS   ".
            const bool iihBranch = column == Column::ImsWithIih || column == Column::ImsWithoutIih;
            // In the MQIIH branch the fetch happens exactly once; otherwise never, e.g. "MQIMSVS "
            // under any policy leaves fetches at 0.
            EXPECT_EQ(fetches, iihBranch ? 1 : 0);
        }
    }
}

// The cause names the step that settled the outcome, and always goes with that outcome.
TEST(Classification, CauseNamesTheDecidingStep) {
    struct Row {
        std::u16string msgtypes;
        Message message;
        Outcome outcome;
        Cause cause;
    };
    // Worked case: under ALLIMS, "MQ" first matches "MQIMS   ", so the MQIIH branch is taken and
    // the failed fetch gives IihUnavailable, even though "MQ" would also match "MQIMSVS ". With
    // "MQIMSVS" no fetch happens, so its readable MQIIH plays no part and the cause is
    // ImsWithoutIih.
    const Row rows[] = {
        {u"ANY", {u"MQIMS   ", true, u"MQIMSVS "}, Outcome::Convert, Cause::ImsWithIih},
        {u"IMSIIH", {u"", true, u""}, Outcome::Convert, Cause::ImsWithIih},
        {u"ANY", {u"MQIMSVS ", false, u""}, Outcome::Convert, Cause::ImsWithoutIih},
        {u"ALLIMS", {u"MQIMSVS", true, u"MQIMSVS "}, Outcome::Convert, Cause::ImsWithoutIih},
        {u"", {u"MQSTR   ", false, u""}, Outcome::Forward, Cause::NotImsForwarded},
        {u"ANY", {u"MQIMS   ", false, u""}, Outcome::Fail, Cause::IihUnavailable},
        {u"ALLIMS", {u"MQ", false, u""}, Outcome::Fail, Cause::IihUnavailable},
        {u"ANY", {u"MQIMS   ", true, u"MQIMS   "}, Outcome::Fail, Cause::IihFormatNotImsvs},
        {u"ANY", {u"MQIMS   ", true, u"MQIMSVS  "}, Outcome::Fail, Cause::IihFormatNotImsvs},
        {u"IMSIIH", {u"MQIMSVS ", true, u"MQIMSVS "}, Outcome::Fail, Cause::ImsvsUnderIihOnly},
        {u"IMSIIH", {u"MQSTR   ", false, u""}, Outcome::Fail, Cause::NotImsRefused},
        {u"ALLIMS", {u"mqims   ", false, u""}, Outcome::Fail, Cause::NotImsRefused},
    };
    for (const Row& row : rows) {
        int fetches = 0;
        // Outcome and cause are checked separately, so a right outcome reached by the wrong step
        // still fails the row.
        const Classification got = classify(policyFor(row.msgtypes), row.message, fetches);
        EXPECT_EQ(got.outcome, row.outcome) << brokersim::narrow(row.message.mqmd);
        EXPECT_EQ(got.cause, row.cause)
            << brokersim::narrow(row.msgtypes) << " / " << brokersim::narrow(row.message.mqmd)
            << " / " << brokersim::narrow(row.message.iih);
    }
}

}  // namespace
