// UnloadReplayTest.cpp - ostrevel-host on queue unloads: messages in both byte orders and in
// ASCII and EBCDIC code pages replayed through the node, their data lines of every kind, and
// written back byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "UnloadFixture.h"
#include "run/NodeWindow.h"

namespace {

using namespace ostrevel_test;

// Every kind of message a queue holds, in both byte orders and in ASCII and EBCDIC, goes to
// the node with its MQMD Format and its MQIIH's, and each reason says why it went where.
TEST_F(UnloadReplayTest, MessagesReplayWithTheirHeaders) {
    const Bytes order = bytesOf("ORDER 4711");
    const Bytes reply = concat({segment(bytesOf("REPLY")), segment(bytesOf(" 4711"))});
    Bytes littleLl = reply;
    std::swap(littleLl[0], littleLl[1]);
    std::swap(littleLl[9], littleLl[10]);
    Bytes undecodableFormat = mqiih("MQIMSVS ", false, CodePage::Ascii);
    std::fill(undecodableFormat.begin() + 20, undecodableFormat.begin() + 28, 0xFF);
    Bytes highBitFormat = mqiih("MQIMSVS ", false, CodePage::Ebcdic);  // EBCDIC: high bits set
    std::copy_n(encoded("IIH ", CodePage::Ascii).begin(), 4, highBitFormat.begin());
    struct Case {
        const char* name;
        std::string direction;
        int encoding, ccsid;
        std::string format;
        Bytes data;
        std::string code;
        std::string text;
        std::string iihFormat;  // JSON, "null" for none
    };
    const Case cases[] = {
        {"ASCII little-endian request", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMS   ",
         concat({mqiih("MQIMSVS ", false, CodePage::Ascii), order}), "converted",
         "wrapped into one segment, LL 14", "\"MQIMSVS \""},
        {"EBCDIC big-endian reply", "FROMIMS", EBCDIC_BIG, CCSID_EBCDIC, "MQIMS   ",
         concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), reply}), "converted",
         "2 segments stripped, 10 bytes of data", "\"MQIMSVS \""},
        {"EBCDIC 37 request", "TOIMS", EBCDIC_BIG, 37, "MQIMS   ",
         concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), order}), "converted",
         "wrapped into one segment, LL 14", "\"MQIMSVS \""},
        {"EBCDIC 1047 with another MQIIH Format", "FROMIMS", EBCDIC_BIG, CCSID_EBCDIC_1047,
         "MQIMS   ", concat({mqiih("MQIMS   ", true, CodePage::Ebcdic), reply}),
         "mqiih-format-not-mqimsvs", "MQIIH Format 'MQIMS   ' is not MQIMSVS", "\"MQIMS   \""},
        {"MQIMSVS without an MQIIH", "FROMIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", reply,
         "converted", "2 segments stripped", "null"},
        {"not IMS", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", order, "forwarded-not-ims",
         "MQMD Format 'MQSTR   ' is no IMS format", "null"},
        {"too short for an MQIIH", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMS   ", order,
         "no-mqiih", "its data (10 bytes) is shorter than an MQIIH (84 bytes)", "null"},
        {"StrucId wrong", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMS   ",
         concat({mqiih("MQIMSVS ", false, CodePage::Ascii, 1, 84, "IIX "), order}), "no-mqiih",
         "its StrucId is 'IIX ' in CCSID 819, not 'IIH '", "null"},
        {"EBCDIC MQIIH read as ASCII", "TOIMS", EBCDIC_BIG, CCSID_ASCII, "MQIMS   ",
         concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), order}), "no-mqiih", "its StrucId is",
         "null"},
        {"Version in the other byte order", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMS   ",
         concat({mqiih("MQIMSVS ", true, CodePage::Ascii), order}), "no-mqiih",
         "its Version reads 16777216 little-endian (MQMD Encoding 546), not 1", "null"},
        {"StrucLength wrong", "TOIMS", EBCDIC_BIG, CCSID_EBCDIC, "MQIMS   ",
         concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic, 1, 88), order}), "no-mqiih",
         "its StrucLength reads 88 big-endian (MQMD Encoding 785), not 84", "null"},
        {"LL written little-endian", "FROMIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", littleLl,
         "broken-framing", "(LL written little-endian; MQMD Encoding 546)", "null"},
        // A FMT as the MQMD holds it: padded to 8 characters, then the node's own rule.
        {"A FMT with its blanks trimmed", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMS",
         concat({mqiih("MQIMSVS ", false, CodePage::Ascii), order}), "converted",
         "wrapped into one segment, LL 14", "\"MQIMSVS \""},
        {"A FMT empty: eight blanks", "TOIMS", ASCII_LITTLE, CCSID_ASCII, "", order,
         "forwarded-not-ims", "MQMD Format '        ' (blank", "null"},
        {"MQIMSVS trimmed", "FROMIMS", ASCII_LITTLE, CCSID_ASCII, "MQIMSVS", reply, "converted",
         "2 segments stripped", "null"},
        // MQIIH bytes that are not text in the CCSID: the Format reaches the node with the
        // substitution character and matches nothing; a StrucId means no MQIIH, for that
        // message alone.
        {"MQIIH Format not text in UTF-8", "FROMIMS", ASCII_LITTLE, 1208, "MQIMS   ",
         concat({undecodableFormat, reply}), "mqiih-format-not-mqimsvs",
         "its bytes X'FFFFFFFFFFFFFFFF' are not all text in CCSID 1208",
         "\"\\u001a\\u001a\\u001a\\u001a\\u001a\\u001a\\u001a\\u001a\""},
        // The same on every system: ASCII is 7 bits (none stripped), and CCSID 1256 is known.
        {"MQIIH Format with the high bit set in ASCII", "FROMIMS", ASCII_LITTLE, 367, "MQIMS   ",
         concat({highBitFormat, reply}), "mqiih-format-not-mqimsvs",
         "its bytes X'D4D8C9D4E2E5E240' are not all text in CCSID 367",
         "\"\\u001a\\u001a\\u001a\\u001a\\u001a\\u001a\\u001a@\""},
        {"MQIIH in CCSID 1256", "FROMIMS", ASCII_LITTLE, 1256, "MQIMS   ",
         concat({mqiih("MQIMSVS ", false, CodePage::Ascii), reply}), "converted",
         "2 segments stripped", "\"MQIMSVS \""},
        {"MQIMS data in UTF-8 that is no MQIIH", "FROMIMS", ASCII_LITTLE, 1208, "MQIMS   ",
         concat({Bytes{0x00, 0x90, 0x00, 0x00}, Bytes(90, 0x41)}), "no-mqiih",
         "its StrucId X'00900000' is not text in CCSID 1208", "null"},
    };
    const bool codePages = codePagesAvailable();
    for (const Case& c : cases) {
        if (!codePages && c.format.rfind("MQIMS", 0) == 0) continue;    // an MQIIH to decode
        if (TOOL_ON_WINDOWS && c.ccsid == CCSID_EBCDIC_1047) continue;  // wine has no 1047
        std::string held = c.format;                                    // as the MQMD holds it
        held.resize(8, ' ');
        write(dir / "q.unload", HEADER + message(c.encoding, c.ccsid, c.format, c.data, 1));
        const Outcome o =
            run(replay("ANY", c.direction, "100") + "--json " + quoted(dir / "q.unload"));
        EXPECT_EQ(o.exitCode, c.code == "converted" || c.code == "forwarded-not-ims" ? 0 : 1)
            << c.name << "\n"
            << o.err;
        EXPECT_NE(o.out.find("\"reason\":{\"code\":\"" + c.code + "\""), std::string::npos)
            << c.name << "\n"
            << o.out;
        EXPECT_NE(o.out.find(c.text), std::string::npos) << c.name << "\n" << o.out;
        EXPECT_NE(o.out.find("\"agrees\":true"), std::string::npos) << c.name << "\n" << o.out;
        EXPECT_NE(o.out.find("\"input\":\"" + (dir / "q.unload").string() + "#1\""),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find(
                      "\"mqmdFormat\":\"" + held + "\",\"encoding\":" + std::to_string(c.encoding) +
                      ",\"ccsid\":" + std::to_string(c.ccsid) + ",\"iihFormat\":" + c.iihFormat),
                  std::string::npos)
            << c.name << "\n"
            << o.out;
        EXPECT_NE(o.out.find("\"msgId\":\"414D5120514D312020202020202020200000000000000001\""),
                  std::string::npos)
            << o.out;
    }
}

// S and T lines, CRLF line ends, comments between messages, and several messages per file
// read as the utility means them.
TEST_F(UnloadReplayTest, DataLinesOfEveryKind) {
    const std::string mqmd = mqmdLines(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", 1);
    std::string file = std::string(HEADER) + "N\n" + mqmd + "S \"say ~\"hi~\" ~~ \"\nS plain   \n" +
                       "T as it stands  \n\n* Index 2\n" + mqmd +
                       "X 4142 trailing ascii column\nX 43\n\n";
    std::string crlf;
    for (const char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write(dir / "kinds.unload", crlf);
    const Outcome o = run(replay("ANY", "TOIMS", "100") + "--output " + quoted(dir / "o") + " " +
                          quoted(dir / "kinds.unload"));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string out = slurp(dir / "o/out/kinds.unload");
    EXPECT_NE(out.find(xLines(bytesOf("say \"hi\" ~ plainas it stands  "))), std::string::npos)
        << out;
    EXPECT_NE(out.find(xLines(bytesOf("ABC"))), std::string::npos) << out;
    EXPECT_NE(o.out.find("2 messages: 0 converted to out, 2 unchanged to out"), std::string::npos)
        << o.out;
    // The second message, read ahead of the first one's end, keeps its own line.
    const Outcome inspect = run("inspect --unload " + quoted(dir / "kinds.unload"));
    EXPECT_NE(inspect.out.find("message 1 (line 5)"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("message 2 (line 39)"), std::string::npos) << inspect.out;
    // A message without an MSI line has no MsgId: null in the JSON, not an empty text.
    write(dir / "no-msi.unload", "A ENC 546\nA CCS 819\nA FMT MQSTR\nX 41\n");
    const Outcome json =
        run(replay("ANY", "TOIMS", "100") + "--json " + quoted(dir / "no-msi.unload"));
    EXPECT_NE(json.out.find("\"msgId\":null"), std::string::npos) << json.out;
}

// A replay that converts nothing gives back, in out/ and failure/, the very messages it read:
// every MQMD line and every data byte, the header first; converted messages keep their MQMD
// and MQIIH.
TEST_F(UnloadReplayTest, RoundTripKeepsEveryByte) {
    if (!codePagesAvailable()) GTEST_SKIP() << "the target's iconv has no code pages here";
    const Bytes order = bytesOf("ORDER 4711, 3 LINES, SHIP BY 2026-12-14, DEPOT 7");
    const std::string ims = message(EBCDIC_BIG, CCSID_EBCDIC, "MQIMS   ",
                                    concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), order}), 1);
    const std::string plain = message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", order, 2);
    const std::string bad = message(ASCII_LITTLE, CCSID_ASCII, "MQIMS   ", order, 3);
    write(dir / "in/q.unload", HEADER + ims + plain + bad);
    // MAXMSGDATASIZE 0: the IMS messages fail unchanged, the other is forwarded unchanged.
    const Outcome kept = run(replay("ANY", "TOIMS", "0") + "--output " + quoted(dir / "kept") +
                             " " + quoted(dir / "in/q.unload"));
    EXPECT_EQ(kept.exitCode, 1) << kept.err;
    EXPECT_EQ(slurp(dir / "kept/out/q.unload"), HEADER + plain);
    EXPECT_EQ(slurp(dir / "kept/failure/q.unload"), HEADER + ims + bad);
    // Converted: the MQMD lines and the MQIIH stay, the body is the node's.
    const Outcome converted = run(replay("ANY", "TOIMS", "100") + "--output " +
                                  quoted(dir / "conv") + " " + quoted(dir / "in/q.unload"));
    EXPECT_EQ(converted.exitCode, 1) << converted.err;
    EXPECT_EQ(slurp(dir / "conv/out/q.unload"),
              HEADER +
                  message(EBCDIC_BIG, CCSID_EBCDIC, "MQIMS   ",
                          concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), segment(order)}), 1) +
                  plain);
    // What was written loads again: replaying it forwards the same messages.
    const Outcome again = run(replay("ANY", "TOIMS", "0") + "--output " + quoted(dir / "again") +
                              " " + quoted(dir / "kept/out/q.unload"));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(slurp(dir / "again/out/q.unload"), HEADER + plain);
}

}  // namespace
