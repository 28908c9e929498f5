// UnloadReplayTest.cpp - ostrevel-host on queue unloads: files built here in the load/unload
// utility's text format, with MQIIHs in both byte orders and in ASCII and EBCDIC code pages,
// replayed through the node, written back, and inspected; and bad files refused by line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HostToolFixture.h"
#include "NodeWindow.h"

namespace {

using namespace ostrevel_test;

constexpr int ASCII_LITTLE = 546, EBCDIC_BIG = 785;
constexpr int CCSID_ASCII = 819, CCSID_EBCDIC = 500, CCSID_EBCDIC_1047 = 1047;

// Code pages the messages are built in: the characters the tests need, by character.
enum class CodePage { Ascii, Ebcdic };

Bytes encoded(const std::string& text, CodePage page) {
    Bytes out;
    for (const char c : text) {
        if (page == CodePage::Ascii) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c == ' ') {
            out.push_back(0x40);
        } else if (c >= 'A' && c <= 'I') {
            out.push_back(static_cast<std::uint8_t>(0xC1 + (c - 'A')));
        } else if (c >= 'J' && c <= 'R') {
            out.push_back(static_cast<std::uint8_t>(0xD1 + (c - 'J')));
        } else if (c >= 'S' && c <= 'Z') {
            out.push_back(static_cast<std::uint8_t>(0xE2 + (c - 'S')));
        } else {
            ADD_FAILURE() << "no EBCDIC code for '" << c << "' in this test";
        }
    }
    return out;
}

Bytes integer(std::uint32_t value, bool bigEndian) {
    Bytes out(4);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
    return out;
}

// An MQIIH, version 1, with `format`, in a byte order and code page; `version`, `length` and
// `strucId` may be set wrong on purpose.
Bytes mqiih(const std::string& format, bool bigEndian, CodePage page, std::uint32_t version = 1,
            std::uint32_t length = 84, const std::string& strucId = "IIH ") {
    return concat({encoded(strucId, page), integer(version, bigEndian), integer(length, bigEndian),
                   integer(0, bigEndian), integer(0, bigEndian), encoded(format, page),
                   integer(0, bigEndian), encoded("        ", page), encoded("        ", page),
                   encoded("MQIMSVS ", page), encoded("        ", page), Bytes(16, 0xAB),
                   encoded("    ", page)});
}

// The utility's 28 MQMD lines for a message of that Encoding, CCSID and Format.
std::string mqmdLines(int encoding, int ccsid, const std::string& format, int place) {
    char msgId[49];
    std::snprintf(msgId, sizeof msgId, "414D5120514D31202020202020202020%016X", place);
    return "A VER 2\nA RPT 0\nA MST 8\nA EXP -1\nA FDB 0\nA ENC " + std::to_string(encoding) +
           "\nA CCS " + std::to_string(ccsid) + "\nA FMT " + format + "\nA PRI 0\nA PER 1\nA MSI " +
           msgId + "\nA COI 000000000000000000000000000000000000000000000000\nA BOC 0\nA RTQ " +
           std::string(48, ' ') + "\nA RTM QM1" + std::string(45, ' ') + "\nA USR app" +
           std::string(9, ' ') + "\nA ACC " + std::string(64, '0') + "\nA AIX " +
           std::string(64, '0') + "\nA PAT 6\nA PAN amqsput" + std::string(21, ' ') +
           "\nA PTD 20261212\nA PTT 18000000\nA AOX 00000000\nA GRP " + std::string(48, '0') +
           "\nA MSQ 1\nA OFF 0\nA MSF 0\nA ORL -1\n";
}

// Data as the utility writes it: X lines of 25 bytes.
std::string xLines(const Bytes& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        out += (i % 25 == 0 ? (i == 0 ? "X " : "\nX ") : "") + std::string(digits);
    }
    return data.empty() ? out : out + "\n";
}

constexpr char HEADER[] =
    "* DMPMQMSG Version:9.3 Created:Sat Dec 12 18:00:00 2026\n* Qmgr  = QM1\n* Queue = "
    "IMS.REPLY\n\n";

// One message as the utility writes it, with the blank line after it.
std::string message(int encoding, int ccsid, const std::string& format, const Bytes& data,
                    int place) {
    return mqmdLines(encoding, ccsid, format, place) + xLines(data) + "\n";
}

class UnloadReplayTest : public HostToolTest {
protected:
    // Whether the tool's iconv knows the code pages of an MQIIH (ISO 8859-1 and EBCDIC are
    // modules of it, not built in): always natively; under an emulator only with the target's
    // own iconv modules (Debian has none for ppc64).
    bool codePagesAvailable() {
        write(dir / "probe.unload", mqmdLines(785, CCSID_EBCDIC, "MQIMS   ", 1) +
                                        xLines(mqiih("MQIMSVS ", true, CodePage::Ebcdic)) + "\n" +
                                        mqmdLines(546, CCSID_ASCII, "MQIMS   ", 2) +
                                        xLines(mqiih("MQIMSVS ", false, CodePage::Ascii)));
        const Outcome o = run("inspect --unload " + quoted(dir / "probe.unload"));
        const bool known = o.err.find("does not know") == std::string::npos;
        EXPECT_TRUE(known || !std::string(OSTREVEL_EMULATOR).empty()) << o.err;
        return known;
    }

    std::string replay(const std::string& msgtypes, const std::string& direction,
                       const std::string& maxSize) {
        return "run --plugin " + quoted(PLUGIN) + " --msgtypes " + msgtypes + " --direction " +
               direction + " --max-size " + maxSize + " --unload ";
    }
};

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

// A file that is not a valid unload is refused by line before anything is written.
TEST_F(UnloadReplayTest, BadFilesAreRefusedByLine) {
    const std::string mqmd = mqmdLines(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", 1);
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"odd hex", mqmd + "X 414\n", ":29: an odd number of hex digits"},
        {"not hex", mqmd + "X 41G1\n", ":29: a character that is not hex: \"G\""},
        {"unknown line kind", mqmd + "Q 41\n", ":29: unknown line kind: \"Q\""},
        {"unknown MQMD field", "A ZZZ 1\n" + mqmd, ":1: unknown MQMD field: \"ZZZ\""},
        {"data before any A line", "X 41\n" + mqmd, ":1: data before any A line"},
        {"data after an N line alone", "N\nX 41\n" + mqmd, ":2: data before any A line"},
        {"no ENC", "A CCS 819\nA FMT MQSTR   \nX 41\n",
         ":1: a message without its ENC, CCS and FMT lines: no ENC"},
        {"ENC not a number", "A ENC x\nA CCS 819\nA FMT MQSTR   \nX 41\n",
         ":1: a value that is not a decimal 32-bit number: ENC \"x\""},
        {"over-long line", mqmd + "X " + std::string(70000, 'A') + "\n",
         ":29: line longer than 65536 bytes"},
        {"not text", mqmd + std::string("X 41\0\n", 6), ":29: a NUL byte: not a text file"},
        {"unknown CCSID of an MQIIH",
         mqmdLines(ASCII_LITTLE, 99999, "MQIMS   ", 1) +
             xLines(concat({mqiih("MQIMSVS ", false, CodePage::Ascii), bytesOf("X")})),
         ":1: CCSID 99999 of an MQIIH is a code page this system does not know"},
        // A file cut short: inside a data line, or inside an MQMD field.
        {"cut inside an X line", mqmd + "X 41424344", ":29: the file ends inside this line"},
        {"cut inside MSI", "A VER 2\nA ENC 546\nA CCS 819\nA FMT MQSTR   \nA MSI 414D5120514D31",
         ":5: the file ends inside this line"},
        {"MSI of the wrong length",
         "A ENC 546\nA CCS 819\nA FMT MQSTR   \nA MSI 414D5120514D3120202\nX 41\n",
         ":4: a value that is not its field's number of hex digits: MSI "
         "\"414D5120514D3120202\" is not 48 hex digits"},
        {"COI not hex",
         "A ENC 546\nA CCS 819\nA FMT MQSTR   \nA COI " + std::string(47, '0') + "G\nX 41\n",
         ":4: a value that is not its field's number of hex digits: COI \"" + std::string(47, '0') +
             "G\" is not 48 hex digits"},
        {"no blank after the A code", "A ENC 546\nA CCS 819\nA FMTxMQSTR\nX 41\n",
         ":3: an A line is \"A CCC value\""},
        {"FMT longer than 8", "A ENC 546\nA CCS 819\nA FMT MQSTRINGS\nX 41\n",
         ":3: an FMT over 8 bytes: \"MQSTRINGS\" (9 bytes)"},
        {"no blank after a data kind", mqmd + "X414\n",
         ":29: a data line needs a blank after its kind"},
        {"a message over --max-input-size", mqmd + xLines(Bytes(1001, 0x41)),
         ":69: a message larger than --max-input-size: message 1 holds more than 1000 bytes"},
    };
    // More messages before the bad file than a window holds: had the check missed the fault,
    // rows would be printed before the replay met it.
    std::string good = HEADER;
    for (std::size_t i = 1; i <= host::WINDOW_MESSAGES + 1; ++i) {
        good +=
            message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", bytesOf("fine"), static_cast<int>(i));
    }
    write(dir / "good.unload", good);
    for (const Case& c : cases) {
        write(dir / "bad.unload", c.content);
        const std::string files = quoted(dir / "good.unload") + " " + quoted(dir / "bad.unload");
        const Outcome o = run(replay("ANY", "TOIMS", "100") + "--max-input-size 1000 --output " +
                              quoted(dir / "o") + " " + files);
        EXPECT_EQ(o.exitCode, 2) << c.name << "\n" << o.err;
        EXPECT_NE(o.err.find((dir / "bad.unload").string() + c.message), std::string::npos)
            << c.name << "\n"
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.name << "\n" << o.err;
        EXPECT_FALSE(fs::exists(dir / "o")) << c.name;
        // Without --output too, the files are checked whole before the first row.
        const Outcome table = run(replay("ANY", "TOIMS", "100") + "--max-input-size 1000 " + files);
        EXPECT_EQ(table.exitCode, 2) << c.name << "\n" << table.err;
        EXPECT_EQ(table.out, "") << c.name;
        const Outcome json =
            run(replay("ANY", "TOIMS", "100") + "--max-input-size 1000 --json " + files);
        EXPECT_EQ(json.out, "") << c.name;
        // And inspect shows nothing of a file it then refuses.
        const Outcome inspect =
            run("inspect --unload --max-input-size 1000 " + quoted(dir / "bad.unload"));
        EXPECT_EQ(inspect.exitCode, 2) << c.name;
        EXPECT_EQ(inspect.out, "") << c.name << "\n" << inspect.out;
    }
}

// inspect --unload shows each message's MQMD fields, its MQIIH decoded from EBCDIC, and its
// body's segments, with the little-endian hint where it applies.
TEST_F(UnloadReplayTest, InspectShowsHeadersAndSegments) {
    if (!codePagesAvailable()) GTEST_SKIP() << "the target's iconv has no code pages here";
    const Bytes reply = concat({segment(bytesOf("REPLY")), segment(bytesOf(" 4711"))});
    Bytes littleLl = reply;
    std::swap(littleLl[0], littleLl[1]);
    std::swap(littleLl[9], littleLl[10]);
    write(dir / "q.unload",
          HEADER +
              message(EBCDIC_BIG, CCSID_EBCDIC, "MQIMS   ",
                      concat({mqiih("MQIMSVS ", true, CodePage::Ebcdic), reply}), 1) +
              message(ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", littleLl, 2));
    const Outcome o = run("inspect --unload " + quoted(dir / "q.unload"));
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(
        o.out.find("message 1 (line 5): MsgId 414D5120514D312020202020202020200000000000000001"
                   ", Format 'MQIMS   ', Encoding 785, CCSID 500\n"
                   "MQIIH: Format 'MQIMSVS ', Flags 0, LTermOverride '        ', MFSMapName "
                   "'        ', ReplyToFormat 'MQIMSVS ', Authenticator '        ', "
                   "TranInstanceId abababababababababababababababab"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("valid: 2 segments, 10 data bytes"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("(LL written little-endian; MQMD Encoding 546)"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("2 messages\n"), std::string::npos) << o.out;
    // Every invalid body is listed, not only the first.
    write(dir / "two.unload", HEADER + message(ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", littleLl, 1) +
                                  message(ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", littleLl, 2));
    const Outcome two = run("inspect --unload " + quoted(dir / "two.unload"));
    EXPECT_EQ(two.exitCode, 1);
    std::size_t invalid = 0;
    for (std::size_t at = two.out.find("invalid at offset"); at != std::string::npos;
         at = two.out.find("invalid at offset", at + 1)) {
        ++invalid;
    }
    EXPECT_EQ(invalid, 2U) << two.out;
}

// A message starts where the format says one starts: an N line, or an A code the message
// already has. A message without data lines stays a message of its own, and is written back
// with an empty X line.
TEST_F(UnloadReplayTest, MessagesStartWhereTheFormatSays) {
    const std::string first = mqmdLines(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", 1);
    const std::string empty = mqmdLines(ASCII_LITTLE, CCSID_ASCII, "MQIMSVS ", 2);
    const std::string third = mqmdLines(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", 3);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"N lines",
         std::string(HEADER) + "N\n" + first + "X 41\n\nN\n" + empty + "\nN\n" + third + "X 43\n"},
        {"repeated A codes",
         std::string(HEADER) + first + "X 41\n\n" + empty + "\n" + third + "X 43\n"},
    };
    for (const Case& c : cases) {
        write(dir / "q.unload", c.file);
        const Outcome o = run(replay("ANY", "FROMIMS", "100") + "--json --output " +
                              quoted(dir / "o") + " " + quoted(dir / "q.unload"));
        EXPECT_EQ(o.exitCode, 0) << c.name << "\n" << o.err;
        EXPECT_NE(o.out.find("\"messages\":3"), std::string::npos) << c.name << "\n" << o.out;
        for (int place = 1; place <= 3; ++place) {
            char msgId[49];
            std::snprintf(msgId, sizeof msgId, "414D5120514D31202020202020202020%016X", place);
            EXPECT_NE(o.out.find("#" + std::to_string(place) + "\""), std::string::npos) << c.name;
            EXPECT_NE(o.out.find(msgId), std::string::npos) << c.name << " " << place;
        }
        // The empty MQIMSVS message is converted (no segments), and keeps its MQMD apart.
        const std::string out = slurp(dir / "o/out/q.unload");
        EXPECT_NE(out.find(empty + "X \n\n"), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find(first + "X 41\n\n"), std::string::npos) << c.name << "\n" << out;
        fs::remove_all(dir / "o");
    }
}

// What can be read only once is read once: a pipe replays without --output and is refused by
// name, up front, with it.
TEST_F(UnloadReplayTest, InputsReadOnlyOnce) {
    const std::string file =
        HEADER + message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", bytesOf("fine"), 1);
    write(dir / "q.unload", file);
    const Outcome piped = runRedirected(
        replay("ANY", "TOIMS", "100") + "-",
        "<'" + (dir / "q.unload").string() + "' >'" + (dir / "stdout").string() + "'");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("forwarded as not IMS"), std::string::npos) << piped.out;
    if (TOOL_ON_WINDOWS) return;  // Windows has no FIFO to give by name
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer that feeds the FIFO should the tool open it, so that a tool that does is seen
    // going on instead of waiting for ever.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                if (::write(fd, file.data(), file.size()) < 0) {
                    // the reader went away: nothing more to feed
                }
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const Outcome refused =
        run(replay("ANY", "TOIMS", "100") + "--output " + quoted(dir / "o") + " " + quoted(fifo));
    done = true;
    writer.join();
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(fifo.string() + " can be read only once: --output reads each "
                                               "unload file twice"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "o"));
}

// Each unload file's messages go to that file's own output files, named as the rows say.
TEST_F(UnloadReplayTest, EachFileHasItsOwnOutputs) {
    const std::string a = message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", bytesOf("from a"), 1);
    const std::string b = message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", bytesOf("from b"), 2);
    write(dir / "in/a.unload", HEADER + a);
    write(dir / "in/b.unload", HEADER + b);
    const Outcome o = run(replay("ANY", "TOIMS", "100") + "--json --output " + quoted(dir / "o") +
                          " " + quoted(dir / "in/a.unload") + " " + quoted(dir / "in/b.unload"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(slurp(dir / "o/out/a.unload"), HEADER + a);
    EXPECT_EQ(slurp(dir / "o/out/b.unload"), HEADER + b);
    EXPECT_NE(o.out.find("\"input\":\"" + (dir / "in/b.unload").string() + "#1\",\"output\":\"" +
                         (dir / "o/out/b.unload").string() + "\""),
              std::string::npos)
        << o.out;
}

}  // namespace
