// ReasonsTest.cpp - the tool's reasons, verdict and settings in-process: each cause of the
// library's classification and each framing result worded as its reason, the guide's table of
// reasons against the tool's, the differential check against a plug-in that sends something
// else, and the warnings about settings.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "BrokerSim.h"
#include "Bytes.h"
#include "DecimalText.h"
#include "NodeHarness.h"
#include "SegmentFraming.h"
#include "run/BodyDigest.h"
#include "run/NodeSettings.h"
#include "run/Reasons.h"
#include "run/Verdict.h"

namespace {

using host::ReasonCode;
using ostrevel_test::Bytes;
using ostrevel_test::bytesOf;
using ostrevel_test::concat;
using ostrevel_test::hexBytes;
using ostrevel_test::message;
using ostrevel_test::segment;

// Builds settings the way the tool holds them: MAXMSGDATASIZE as wide text for the reason texts,
// the same number as the capacity, and the policy decoded from MSGTYPES and the direction.
host::NodeSettings settingsFor(const std::u16string& msgtypes, const std::u16string& direction,
                               std::int32_t capacity) {
    host::NodeSettings settings;
    settings.msgtypes = msgtypes;
    settings.direction = direction;
    // The text follows the number, so a capacity of -1 appears as "-1" in texts such as
    // "MAXMSGDATASIZE is -1".
    settings.maxSize = brokersim::wide(std::to_string(capacity));
    settings.policy = ostrevel::decodePolicy(msgtypes.c_str(), direction.c_str(), 256);
    settings.capacity = capacity;
    return settings;
}

// Little-endian prefixes, as a sender writing LL in its own byte order would: LL 5 then 6,
// LL 7 then 4 (an empty last segment), LL 9 then 4, LL 5.
const Bytes LITTLE_1_2 = hexBytes("05 00 00 00 61  06 00 00 00 62 62");
// Read big-endian, the first prefix 07 00 gives LL 1792, which runs past this 11-byte body. Read
// little-endian, the body frames as LL 7 then LL 4.
const Bytes LITTLE_3_0 = hexBytes("07 00 00 00 61 61 61  04 00 00 00");
// Five data bytes followed by an empty segment; the hint test below expects a hint for it.
const Bytes LITTLE_5_0 = hexBytes("09 00 00 00 61 61 61 61 61  04 00 00 00");
// A single one-byte segment, used with MQMD Encoding 546 to show the encoding in the hint.
const Bytes LITTLE_1 = hexBytes("05 00 00 00 61");

// Each case runs explainMessage and checks four things: the code, a fragment of the text, whether
// the message goes to out, and, for conversions, the size and digest of the body the rules
// produce.
TEST(Reasons, EachCauseAndFramingResultHasItsReason) {
    const Bytes text = bytesOf("hello");
    // The prefixes are LL 6 ("aa"), LL 4 (empty) and LL 7 ("ccc"). Stripping them gives "aaccc": 3
    // segments and 5 data bytes.
    const Bytes framedText = concat({segment(bytesOf("aa")), segment({}), segment(bytesOf("ccc"))});
    // 32767 is the largest body one segment holds. Wrapped, its LL is 32767 + 4 = 32771 = 0x8003,
    // which is the 80 03 prefix expected below.
    const Bytes fullSegment(32767, 1);
    // Eighty characters, one more than the simulated broker's 79-character read.
    const std::u16string tooLong(80, u'M');
    struct Case {
        std::u16string msgtypes, direction;
        std::int32_t capacity;
        brokersim::MessageLayout message;
        ReasonCode code;
        std::string words;  // a part of the reason's text
        bool toOut, converted;
        Bytes output = {};  // converted: the body the rules produce, as literal bytes
    };
    // "hello" wraps to LL 5 + 4 = 9. The size limit compares the input body: capacity 5 converts
    // it and 4 refuses it. Capacity 0 refuses a 5-byte body but converts an empty one to LL 4. A
    // body of 32768 bytes is refused even under 40000. In the broken prefixes, 80 04 is LL 32772,
    // above the maximum. At offset 5, 00 03 is LL 3, below 4. 00 05 at offset 5 leaves 2 bytes
    // after the last whole segment.
    const Case cases[] = {
        {u"ANY", u"TOIMS", 100, message(u"MQIMS   ", u"MQIMSVS ", text), ReasonCode::Converted,
         "wrapped into one segment, LL 9", true, true, hexBytes("00 09 00 00 68 65 6C 6C 6F")},
        {u"ALLIMS", u"FROMIMS", 100, message(u"MQIMSVS", std::nullopt, framedText),
         ReasonCode::Converted, "3 segments stripped, 5 bytes of data", true, true,
         bytesOf("aaccc")},
        {u"ANY", u"", 100, message(u"MQSTR   ", std::nullopt, text), ReasonCode::ForwardedNotIms,
         "is no IMS format; MSGTYPES 'ANY' forwards it", true, false},
        {u"IMSIIH", u"", 100, message(u"MQSTR   ", std::nullopt, text), ReasonCode::NotImsRefused,
         "MSGTYPES 'IMSIIH' refuses it", false, false},
        {u"ANY", u"", 100, message(u"", std::nullopt, text), ReasonCode::NoMqiih,
         "names an MQIIH header, but the message has none", false, false},
        {u"ANY", u"", 100, message(u"MQIMS   ", u"MQIMS   ", text), ReasonCode::MqiihFormatNotImsvs,
         "MQIIH Format 'MQIMS   ' is not MQIMSVS", false, false},
        {u"IMSIIH", u"", 100, message(u"MQIMSVS ", u"MQIMSVS ", text),
         ReasonCode::NoMqiihUnderImsiih, "the node does not look at the MQIIH given", false, false},
        {u"IMSIIH", u"", 100, message(u"MQIMSVS ", std::nullopt, text),
         ReasonCode::NoMqiihUnderImsiih, "and this one has no MQIIH", false, false},
        // The simulated broker reads 79 characters of a Format: one more is not delivered.
        {u"ANY", u"", 100, message(tooLong, std::nullopt, text), ReasonCode::FormatUnreadable,
         "MQMD Format of 80 characters is longer than the broker's read of it takes (79)", false,
         false},
        {u"ANY", u"", 100, message(u"MQIMS", tooLong, text), ReasonCode::FormatUnreadable,
         "MQIIH Format of 80 characters", false, false},
        {u"ANY", u"", 100, message(std::nullopt, std::nullopt, text), ReasonCode::FormatUnreadable,
         "the MQMD has no Format", false, false},
        {u"ANY", u"TOIMS", -1, message(u"MQIMSVS ", std::nullopt, text),
         ReasonCode::MaxSizeNegative, "MAXMSGDATASIZE is -1", false, false},
        {u"ANY", u"TOIMS", 0, message(u"MQIMSVS ", std::nullopt, text), ReasonCode::MaxSizeZero,
         "body of 5 bytes, MAXMSGDATASIZE is 0", false, false},
        {u"ANY", u"TOIMS", 0, message(u"MQIMSVS ", std::nullopt, {}), ReasonCode::Converted, "LL 4",
         true, true, hexBytes("00 04 00 00")},
        {u"ANY", u"TOIMS", 4, message(u"MQIMSVS ", std::nullopt, text), ReasonCode::OverMaxSize,
         "body of 5 bytes is over MAXMSGDATASIZE 4", false, false},
        {u"ANY", u"TOIMS", 5, message(u"MQIMSVS ", std::nullopt, text), ReasonCode::Converted,
         "LL 9", true, true, hexBytes("00 09 00 00 68 65 6C 6C 6F")},
        {u"ANY", u"TOIMS", 40000, message(u"MQIMSVS ", std::nullopt, Bytes(32768, 1)),
         ReasonCode::TooLongForOneSegment, "body of 32768 bytes is over 32767", false, false},
        {u"ANY", u"TOIMS", 40000, message(u"MQIMSVS ", std::nullopt, fullSegment),
         ReasonCode::Converted, "LL 32771", true, true,
         concat({hexBytes("80 03 00 00"), fullSegment})},
        // Each way a prefix breaks the framing, in words, with the bounds the rules hold.
        {u"ANY", u"", 100, message(u"MQIMSVS ", std::nullopt, hexBytes("00 09 00 00 01 02")),
         ReasonCode::BrokenFraming,
         "broken framing at offset 0: segment runs past the end of the body", false, false},
        {u"ANY", u"", 100, message(u"MQIMSVS ", std::nullopt, hexBytes("80 04 00 00 01")),
         ReasonCode::BrokenFraming,
         "broken framing at offset 0: segment length LL above " +
             std::to_string(ostrevel::MAX_SEGMENT_LENGTH),
         false, false},
        {u"ANY", u"", 100,
         message(u"MQIMSVS ", std::nullopt, hexBytes("00 05 00 00 61 00 03 00 00")),
         ReasonCode::BrokenFraming, "broken framing at offset 5: segment length LL below 4", false,
         false},
        {u"ANY", u"", 100, message(u"MQIMSVS ", std::nullopt, hexBytes("00 05 00 00 61 00 05")),
         ReasonCode::BrokenFraming,
         "broken framing at offset 5: 1 to 3 bytes left after the last whole segment", false,
         false},
        {u"ANY", u"", 100, message(u"MQIMSVS ", std::nullopt, LITTLE_1_2),
         ReasonCode::BrokenFraming, "(LL written little-endian)", false, false},
        // The hint holds when the last segment is empty too.
        {u"ANY", u"", 100, message(u"MQIMSVS ", std::nullopt, LITTLE_3_0),
         ReasonCode::BrokenFraming, "(LL written little-endian)", false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a default Entry, so only the settings and the message layout decide the
        // reason.
        const host::Entry entry;
        const host::Reason reason = host::explainMessage(
            settingsFor(c.msgtypes, c.direction, c.capacity), c.message, entry);
        // The expected words go with each failure so that a mismatch names its case.
        EXPECT_EQ(reason.code, c.code) << c.words << ": " << reason.text;
        EXPECT_NE(reason.text.find(c.words), std::string::npos) << reason.text;
        EXPECT_EQ(reason.toOut, c.toOut) << c.words;
        EXPECT_EQ(reason.converted, c.converted) << c.words;
        // Only conversions carry an output; the routed cases have nothing more to compare.
        if (!c.converted) continue;
        // A Reason holds the output only as a size and a digest, so the expected bytes are reduced
        // the same way.
        EXPECT_EQ(reason.outputBytes, c.output.size()) << c.words;
        EXPECT_EQ(reason.outputDigest, host::bodyDigest(c.output.data(), c.output.size()))
            << c.words;
    }
}

// The differential check compares bodies by this digest: FNV-1a over the bytes in order (eight
// at a step where a body has them), so two bodies that differ only in the order of their bytes
// differ in it too.
TEST(Reasons, TheBodyDigestIsFnv1aAndHoldsTheOrder) {
    // An empty body leaves the FNV-1a 64-bit offset basis unchanged.
    EXPECT_EQ(host::bodyDigest(nullptr, 0), 0xCBF29CE484222325ULL);
    const Bytes a = bytesOf("a");
    EXPECT_EQ(host::bodyDigest(a.data(), a.size()), 0xAF63DC4C8601EC8CULL);
    // The same three bytes in two orders must give different digests.
    const Bytes forth = hexBytes("01 02 03");
    const Bytes back = hexBytes("02 01 03");
    EXPECT_NE(host::bodyDigest(forth.data(), forth.size()),
              host::bodyDigest(back.data(), back.size()));
}

// Eight bytes a step: any one byte changed, in any place of the words and of the tail, and any
// two words swapped, change the digest.
TEST(Reasons, TheBodyDigestSeesEveryByteAndEveryWordsPlace) {
    // 27 bytes are three whole eight-byte words and a 3-byte tail, so both the word steps and the
    // tail are covered.
    Bytes body(27);
    // i * 7 + 1 gives 1, 8, 15, and so on up to 183, all different, so every swap below really
    // changes the body.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::uint64_t digest = host::bodyDigest(body.data(), body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The lowest and highest bit of each of the 27 bytes are flipped, one at a time: 54
        // changed bodies.
        for (const std::uint8_t flip : {0x01, 0x80}) {
            Bytes changed = body;
            changed[i] = static_cast<std::uint8_t>(changed[i] ^ flip);
            EXPECT_NE(host::bodyDigest(changed.data(), changed.size()), digest)
                << "byte " << i << " ^ " << int{flip};
        }
    }
    Bytes swapped = body;
    // Bytes 0 to 7 trade places whole with bytes 8 to 15.
    std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
    EXPECT_NE(host::bodyDigest(swapped.data(), swapped.size()), digest);
    Bytes highSwapped = body;  // only the high bytes of two words trade places
    // Bytes 7 and 15 are the last byte of the first and of the second word.
    std::swap(highSwapped[7], highSwapped[15]);
    EXPECT_NE(host::bodyDigest(highSwapped.data(), highSwapped.size()), digest);
    Bytes topBits = body;  // the top bit of two words: unfolded, the second would undo the first
    topBits[7] = static_cast<std::uint8_t>(topBits[7] ^ 0x80);
    topBits[15] = static_cast<std::uint8_t>(topBits[15] ^ 0x80);
    EXPECT_NE(host::bodyDigest(topBits.data(), topBits.size()), digest);
}

// Collects every backquoted lowercase-and-hyphen code from the first column of the guide's table,
// starting after the header row "| code | route |". The test requires the same names, in the same
// order, as host::REASONS.
TEST(Reasons, TheGuidesTableListsEveryReasonInOrder) {
    std::ifstream guide(OSTREVEL_GUIDE_PATH);
    ASSERT_TRUE(guide) << OSTREVEL_GUIDE_PATH;
    std::vector<std::string> listed;
    bool inTable = false;
    const std::regex code("`([a-z-]+)`");
    for (std::string line; std::getline(guide, line);) {
        // The header row adds nothing. The separator row below it has pipes but no backquoted
        // code, so it adds nothing either.
        if (line.find("| code | route |") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first line without a pipe ends the table, and later lines are not read.
        if (line.find('|') == std::string::npos) break;
        // For a row that begins with a pipe, this keeps the leading pipe and the code cell, up to
        // the second pipe.
        const std::string first = line.substr(0, line.find('|', line.find('|') + 1));
        // A cell with several codes adds each one, in the order written.
        for (auto it = std::sregex_iterator(first.begin(), first.end(), code);
             it != std::sregex_iterator(); ++it) {
            listed.push_back((*it)[1]);
        }
    }
    std::vector<std::string> tools;
    for (const host::ReasonInfo& info : host::REASONS) tools.emplace_back(info.name);
    EXPECT_EQ(listed, tools);
}

TEST(Reasons, SummaryLabelsCarryTheSettingThatMatters) {
    // Each label carries the setting that decided the reason: the limit 10, the negative value -3,
    // or the MSGTYPES value ALLIMS.
    EXPECT_EQ(host::reasonLabel(ReasonCode::OverMaxSize, settingsFor(u"", u"", 10)),
              "over MAXMSGDATASIZE 10");
    EXPECT_EQ(host::reasonLabel(ReasonCode::MaxSizeNegative, settingsFor(u"", u"", -3)),
              "MAXMSGDATASIZE negative (-3)");
    EXPECT_EQ(host::reasonLabel(ReasonCode::NotImsRefused, settingsFor(u"ALLIMS", u"", 1)),
              "not IMS under MSGTYPES ALLIMS");
    // Code names are the lowercase hyphenated forms that the guide's table lists.
    EXPECT_STREQ(host::reasonCodeName(ReasonCode::TooLongForOneSegment),
                 "too-long-for-one-segment");
}

TEST(Verdict, EveryWayThePluginCanDifferIsADisagreement) {
    const host::NodeSettings settings = settingsFor(u"ANY", u"FROMIMS", 100);
    const host::Entry entry;
    // This reason expects FROMIMS on one segment holding "aaa" to send "aaa" to out as a
    // conversion.
    const host::Reason converts = host::explainMessage(
        settings, message(u"MQIMSVS ", std::nullopt, segment(bytesOf("aaa"))), entry);
    // This reason expects an MQSTR message under ANY to go to out unchanged, without conversion.
    const host::Reason forwards =
        host::explainMessage(settings, message(u"MQSTR   ", std::nullopt, {1}), entry);
    const std::vector<std::uint8_t> right = {'a', 'a', 'a'};
    struct Case {
        const host::Reason* reason;
        std::optional<std::string> terminal;
        bool converted;
        std::vector<std::uint8_t> body;
        bool agrees;
    };
    // Agreement needs the same terminal, the same converted flag and the same body. The
    // disagreeing cases change one of these: a wrong byte at equal size, a short body, a missing
    // converted flag, the failure terminal, no terminal at all, or a forwarded body marked as
    // converted.
    const Case cases[] = {
        {&converts, "out", true, right, true},
        {&converts, "out", true, {'a', 'a', 'b'}, false},  // same size, one byte wrong
        {&converts, "out", true, {'a', 'a'}, false},
        {&converts, "out", false, right, false},
        {&converts, "failure", false, {}, false},
        {&converts, std::nullopt, false, {}, false},
        {&forwards, "out", false, {1}, true},
        {&forwards, "failure", false, {1}, false},
        {&forwards, "out", true, {1}, false},
    };
    for (const Case& c : cases) {
        host::Observed observed;
        observed.terminal = c.terminal;
        observed.converted = c.converted;
        observed.sentBody = c.body;
        std::string why;
        EXPECT_EQ(host::agrees(*c.reason, observed, why), c.agrees)
            << host::routeText(observed) << " " << c.body.size();
        // why is filled exactly when the verdict is a disagreement.
        EXPECT_EQ(why.empty(), c.agrees) << why;
    }
}

TEST(Verdict, NoMemoryOnlyWhenTheBuffersCannotBeHadTogether) {
    const host::Entry entry;
    const host::Reason converts =
        host::explainMessage(settingsFor(u"ANY", u"FROMIMS", 100),
                             message(u"MQIMSVS ", std::nullopt, segment(bytesOf("aaa"))), entry);
    host::Observed failed;
    failed.terminal = "failure";
    // Four 1 KiB buffers can be had together, so a failure is not put down to memory.
    EXPECT_FALSE(host::noMemoryReason(converts, failed, 1024, 4));
    host::Observed sent;
    sent.terminal = "out";
    sent.converted = true;
    // A body that was converted and sent had its buffer, so no memory reason is given.
    EXPECT_FALSE(host::noMemoryReason(converts, sent, 1024, 1));
    // An outcome with no terminal is reported as a terminal that is not attached.
    EXPECT_EQ(host::observedOnly(host::Observed{}), ReasonCode::TerminalNotAttached);
#if OSTREVEL_SANITIZED || OSTREVEL_EMULATED || defined(_WIN32)
    // A sanitizer's allocator aborts instead of returning null; an emulator maps the guest's
    // memory itself; Windows has no address-space limit for a process (RLIMIT_AS) nor fork.
    GTEST_SKIP() << "no address-space limit here";
#else
    // Under an address-space limit that holds one work buffer but not two: one thread's
    // evaluation could have had its buffer, two threads' could not.
    constexpr std::size_t BUFFER = std::size_t{160} << 20;
    // fork confines the address-space limit to the child; the test process keeps its own limit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first field of /proc/self/statm is the process's total size in pages; multiplied by
        // the page size, it gives the bytes in use now.
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        // The limit is the current size plus 256 MiB. One 160 MiB buffer fits under it; two, 320
        // MiB, do not.
        const rlimit limit{used + (rlim_t{256} << 20), used + (rlim_t{256} << 20)};
        // Exit code 3 marks a limit that could not be set, apart from 1 for a wrong result.
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        const bool one = !host::noMemoryReason(converts, failed, BUFFER, 1);
        const std::optional<host::Reason> two = host::noMemoryReason(converts, failed, BUFFER, 2);
        const bool named = two && two->code == ReasonCode::NoMemory &&
                           two->text.find("(2 threads at once)") != std::string::npos;
        // _exit skips atexit handlers and gtest's own shutdown in the child, so only the parent
        // reports.
        _exit(one && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child exits with 0 only when one thread got its buffer and two threads got a NoMemory
    // reason that names them.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// MAXMSGDATASIZE is given twice, "7" and then c.given. The warnings speak of the later value, and
// the held value is parsed as the node parses it.
TEST(NodeSettings, WarningsNameWhatTheNodeHoldsOtherwise) {
    struct Case {
        std::string given;
        std::u16string direction;
        int jobs;
        long double memory;
        std::vector<std::string> parts;  // one per expected warning, in order
    };
    // Trailing or leading blanks and "-0" warn of nothing. "100x" stops at 'x'. 2147483648 wraps
    // to -2147483648 in 32 bits. 18446744073709551716 is 2^64 + 100, so it is held as 100. With
    // TOIMS, 33554432 gives buffers 4 bytes larger. Three threads with 1000-byte limits take 3 ×
    // 1004 = 3012 bytes: 3000 bytes of memory warns, 3012 does not.
    const Case cases[] = {
        {"100", u"", 1, 1e12L, {}},
        {"100 ", u"", 1, 1e12L, {}},
        {" \t100", u"", 1, 1e12L, {}},
        {"-0", u"", 1, 1e12L, {}},
        {"-2147483648", u"", 1, 0, {"is -2147483648: every message"}},
        {"100x",
         u"",
         1,
         1e12L,
         {"'100x' is held by the node as 100 (it reads no further than 'x')"}},
        {"2147483648",
         u"",
         1,
         0,
         {"'2147483648' is held by the node as -2147483648 (it keeps 32 bits)", "is -2147483648"}},
        {"18446744073709551716", u"", 1, 1e12L, {"held by the node as 100 (it keeps 32 bits)"}},
        {"-1", u"", 1, 1e12L, {"is -1: every message that needs converting goes to failure"}},
        {"33554432", u"", 1, 1e12L, {}},
        {"33554432", u"TOIMS", 1, 1e12L, {"gives work buffers of 33554436 bytes"}},
        {"1000", u"TOIMS", 3, 3000.0L, {"on 3 threads takes up to 3012 bytes"}},
        {"1000", u"TOIMS", 3, 3012.0L, {}},
    };
    for (const Case& c : cases) {
        // The library's own parseDecimal gives the held value, so the test does not restate its
        // rules.
        const std::int32_t held = ostrevel::parseDecimal(brokersim::wide(c.given).c_str());
        const std::vector<std::string> warnings =
            host::settingsWarnings({{"MAXMSGDATASIZE", "7"}, {"MAXMSGDATASIZE", c.given}},
                                   settingsFor(u"", c.direction, held), c.jobs, c.memory);
        // The counts are checked first, so the loop below never indexes past parts.
        ASSERT_EQ(warnings.size(), c.parts.size()) << "'" << c.given << "'";
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(c.parts[i]), std::string::npos) << warnings[i];
        }
    }
}

TEST(Reasons, LittleEndianHintOnlyForBodiesThatFrameSo) {
    // Both bodies break when read big-endian and frame when read little-endian, so each gets a
    // hint.
    EXPECT_NE(host::littleEndianHint(LITTLE_1_2, std::nullopt), "");
    EXPECT_NE(host::littleEndianHint(LITTLE_5_0, std::nullopt), "");
    // A body that already frames big-endian gets no hint.
    EXPECT_EQ(host::littleEndianHint(segment(Bytes(300, 0x61)), std::nullopt), "");
    EXPECT_EQ(host::littleEndianHint({}, std::nullopt), "");
    // When the MQMD Encoding is known, the hint names it after the little-endian note.
    EXPECT_EQ(host::littleEndianHint(LITTLE_1, 546), "LL written little-endian; MQMD Encoding 546");
    EXPECT_EQ(host::littleEndianHint(segment(bytesOf("a")), std::nullopt), "");
}

}  // namespace
