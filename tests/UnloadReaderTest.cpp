// UnloadReaderTest.cpp - the queue unload reader in-process: a file for every line form, with
// what it reads to or the line and text of its refusal, read both as the replay reads it and as
// its check does; the guide's table of forms against the reader's; and a file that changed
// after its check.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/Hex.h"
#include "unload/UnloadReader.h"

namespace {

namespace fs = std::filesystem;

constexpr char MQMD[] = "A ENC 546\nA CCS 819\nA FMT MQSTR   \n";
constexpr char MQMD_READ[] = "|MQSTR   |546|819||";  // MQMD as read (readFile), without a MsgId
constexpr std::size_t KEPT_IN_A_CHECK = 4;           // the start of each message a check keeps

class UnloadReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A name no other test process uses at the same time (the same test may run in two
        // trees at once, as the fault workers' do).
        path_ = fs::temp_directory_path() /
                ("unload-reader-" + std::to_string(std::random_device{}()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove(path_); }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

    // Every message of the file in a few words ("LINE|FMT|ENC|CCS|MSGID|data;", the data as
    // text, or as its length and its start when only the start is kept), or "refused:LINE: ..."
    // from its refusal, without the file's name.
    std::string readFile(std::size_t maxBytes, std::size_t kept) {
        std::string out;
        try {
            host::UnloadReader reader(path_.string(), maxBytes, std::nullopt, kept);
            while (const std::optional<host::UnloadMessage> m = reader.next()) {
                const std::string data(m->data.begin(), m->data.end());
                out +=
                    std::to_string(m->line) + "|" + m->format + "|" + std::to_string(m->encoding) +
                    "|" + std::to_string(m->ccsid) + "|" + m->msgIdHex + "|" +
                    (m->data.size() == m->dataBytes ? data
                                                    : std::to_string(m->dataBytes) + ":" + data) +
                    ";";
            }
        } catch (const host::HostError& error) {
            const std::string what = error.what();
            return "refused" + what.substr(what.rfind(':', what.find(": ") - 1));
        }
        return out;
    }

    // What the replay reads of `text`; the check reads the same lines alike (the same
    // messages, or the same refusal at the same line).
    std::string read(const std::string& text, std::size_t maxBytes = 1000) {
        write(text);
        std::string whole = readFile(maxBytes, std::numeric_limits<std::size_t>::max());
        const std::string checked = readFile(maxBytes, KEPT_IN_A_CHECK);
        if (whole.rfind("refused", 0) == 0) {
            EXPECT_EQ(checked, whole) << "the check and the replay differ on\n" << text;
        } else {
            EXPECT_EQ(checked.rfind("refused", 0), std::string::npos) << checked;
        }
        return whole;
    }

    fs::path path_;
};

// Every line form, taken or refused, in a few files each: the hostile ones too (bounds, cut
// files, CRLF, a byte order mark, NUL, lower- and upper-case hex, odd digit counts). Each row
// names the form it shows; every form of the reader's table has a row.
TEST_F(UnloadReaderTest, EveryLineFormIsTakenOrRefusedAsItsRuleSays) {
    const std::string m = MQMD;
    const std::string f = MQMD_READ;
    const std::string msi = "A MSI 414d5120514d31202020202020202020000000000000ff01";
    struct Case {
        const char* form;
        std::string file;
        std::string read;
    };
    const Case cases[] = {
        {"byte-order-mark", "\xEF\xBB\xBF" + m + "X 41\n", "1" + f + "A;"},
        {"byte-order-mark", "\xEF\xBB\xBF* header\n" + m + "X 41\n", "2" + f + "A;"},
        {"unknown-kind", m + "\xEF\xBB\xBFX 41\n", "refused:4: unknown line kind: \"\\xEF\""},
        {"line-end", "A ENC 546\r\nA CCS 819\r\nA FMT MQSTR\r\nX 41\r\n", "1" + f + "A;"},
        {"line-end", m + "T a\r\r\n", "1" + f + "a\r;"},  // one CR is the line end's
        {"line-end", m + "X 41\r\r\n", "refused:4: a character that is not hex: \"\\x0D\""},
        {"no-line-end", m + "X 41",
         "refused:4: the file ends inside this line, without its "
         "line end: cut short?"},
        {"no-line-end", "A ENC 546\nA CCS 819\nA FMT MQ",
         "refused:3: the file ends inside this line, without its line end: cut short?"},
        {"nul", m + std::string("X 41\0\n", 6), "refused:4: a NUL byte: not a text file"},
        {"nul", m + std::string("T a\0b\n", 6), "refused:4: a NUL byte: not a text file"},
        // An X line is checked for NUL before anything else can refuse it.
        {"nul", std::string("X 4\0\n", 5), "refused:1: a NUL byte: not a text file"},
        {"nul", m + std::string("X\0 41\n", 6), "refused:4: a NUL byte: not a text file"},
        {"nul", m + std::string("X 4\0\n", 5), "refused:4: a NUL byte: not a text file"},
        {"nul", m + std::string("X 41 A\0\n", 8), "refused:4: a NUL byte: not a text file"},
        {"nul", m + std::string("X 4G\0\n", 6), "refused:4: a NUL byte: not a text file"},
        {"long-line", m + "X " + std::string(65535, '4') + "\n",
         "refused:4: line longer than 65536 bytes"},
        {"long-line", m + "A PAN " + std::string(65530, 'a') + "\nX 41\n", "1" + f + "A;"},
        {"long-line", m + "A PAN " + std::string(65530, 'a') + "\r\nX 41\r\n",
         "1" + f + "A;"},  // the CR is the line end's, not the line's
        {"long-line", m + "A PAN " + std::string(65531, 'a') + "\r\nX 41\r\n",
         "refused:4: line longer than 65536 bytes"},
        {"blank", "\n \t \n" + m + "\n\nX 41\n\n", "3" + f + "A;"},
        {"comment", "* one\n" + m + "* inside\nX 41\n", "2" + f + "A;"},
        {"unknown-kind", m + "Q 41\n", "refused:4: unknown line kind: \"Q\""},
        {"unknown-kind", m + " X 41\n", "refused:4: unknown line kind: \" \""},
        {"unknown-kind", m + "x 41\n", "refused:4: unknown line kind: \"x\""},
        {"n-line", "N\n" + m + "X 41\nN\n" + m + "X 42\n", "1" + f + "A;6" + f + "B;"},
        // A message without data stays apart, whatever starts the next; the line read ahead
        // keeps its number.
        {"message-start", m + m + "X 42\n", "1" + f + ";4" + f + "B;"},
        {"message-start", m + "X 41\n\n\n" + m + "X 42\n", "1" + f + "A;7" + f + "B;"},
        // The table's last fields too: AID takes any text, and AOD again starts a message.
        {"message-start",
         m + "A AID the application's own\nA AOD orig\nX 41\nA AOD orig\n" + m + "X 42\n",
         "1" + f + "A;7" + f + "B;"},
        {"a-line", "A ENC 546\nA CCS 819\nA FMT \nX 41\n", "1|        |546|819||A;"},
        {"a-line-form", "A ENC 546\nA CCS 819\nA FMT\nX 41\n",
         "refused:3: an A line is \"A CCC value\""},
        {"a-line-form", "A ENC 546\nA CCS 819\nA FMTxMQSTR\nX 41\n",
         "refused:3: an A line is \"A CCC value\""},
        {"a-line-form", "AXENC 546\n", "refused:1: an A line is \"A CCC value\""},
        {"a-line-form", "A EN\n", "refused:1: an A line is \"A CCC value\""},
        {"unknown-code", "A ZZZ 1\n" + m, "refused:1: unknown MQMD field: \"ZZZ\""},
        {"unknown-code", "A enc 546\n", "refused:1: unknown MQMD field: \"enc\""},
        {"number", "A ENC -2147483648  \nA CCS 2147483647\nA FMT MQSTR\nX 41\n",
         "1|MQSTR   |-2147483648|2147483647||A;"},
        {"not-number", "A ENC 2147483648\n",
         "refused:1: a value that is not a decimal 32-bit number: ENC \"2147483648\""},
        {"not-number", "A ENC \n",
         "refused:1: a value that is not a decimal 32-bit number: ENC \"\""},
        {"not-number", "A ENC 546 x\n",
         "refused:1: a value that is not a decimal 32-bit number: ENC \"546 x\""},
        {"hex-field", m + msi + "   \nX 41\n",
         "1|MQSTR   |546|819|414D5120514D31202020202020202020000000000000FF01|A;"},
        {"hex-field", m + "A ACC " + std::string(64, 'f') + "\nA AOX 0A0b0C0d\nX 41\n",
         "1" + f + "A;"},
        {"not-hex-field", m + "A MSI 0102\n",
         "refused:4: a value that is not its field's number of hex digits: MSI \"0102\" is not "
         "48 hex digits"},
        {"not-hex-field", m + msi + "0\n",
         "refused:4: a value that is not its field's number of hex digits: MSI \"" + msi.substr(6) +
             "0\" is not 48 hex digits"},
        {"not-hex-field", m + "A AOX 0000000g\n",
         "refused:4: a value that is not its field's number of hex digits: AOX \"0000000g\" is "
         "not 8 hex digits"},
        {"format", "A ENC 546\nA CCS 819\nA FMT MQIMS\nX 41\n", "1|MQIMS   |546|819||A;"},
        {"format", "A ENC 546\nA CCS 819\nA FMT MQSTR      \nX 41\n", "1" + f + "A;"},
        {"format", "A ENC 546\nA CCS 819\nA FMT  MQ\nX 41\n", "1| MQ     |546|819||A;"},
        {"format", "A ENC 546\nA CCS 819\nA FMT 12345678\nX 41\n", "1|12345678|546|819||A;"},
        {"format-too-long", "A FMT 123456789\n",
         "refused:1: an FMT over 8 bytes: \"123456789\" (9 bytes)"},
        {"format-too-long", "A FMT \xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\n",
         "refused:1: an FMT over 8 bytes: \"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\" (10 bytes)"},
        {"other-field", m + "A RTQ   odd \tvalue\nA VER x\nX 41\n", "1" + f + "A;"},
        {"missing-field", "A ENC 546\nA FMT MQSTR   \nX 41\n",
         "refused:1: a message without its ENC, CCS and FMT lines: no CCS"},
        {"missing-field", m + "X 41\nN\nA ENC 546\nA CCS 819\n",
         "refused:5: a message without its ENC, CCS and FMT lines: no FMT"},
        {"data-before-a", "X 41\n" + m, "refused:1: data before any A line"},
        {"data-before-a", "N\nX 41\n" + m, "refused:2: data before any A line"},
        {"data-line-form", m + "X414\n", "refused:4: a data line needs a blank after its kind"},
        {"data-line-form", m + "X\n", "refused:4: a data line needs a blank after its kind"},
        {"data-line-form", m + "S\n", "refused:4: a data line needs a blank after its kind"},
        {"data-line-form", m + "T\n", "refused:4: a data line needs a blank after its kind"},
        {"x-data", m + "X 6a6B7c7D0e0F\n", "1" + f + "jk|}\x0E\x0F;"},
        {"x-data", m + "X 30313233343536373839414243444546\nX 616263646566\n",
         "1" + f + "0123456789ABCDEFabcdef;"},
        {"x-data", m + "X \n", "1" + f + ";"},
        {"too-large", m + "X " + std::string(65534, '4') + "\n",
         "refused:4: a message larger than "
         "--max-input-size: message 1 holds "
         "more than 1000 bytes"},
        {"x-text-column", m + "X 4142 AB\nX 43  \n", "1" + f + "ABC;"},
        {"x-no-hex", m + "X  4142\n", "refused:4: a text column without hex before it"},
        {"odd-hex", m + "X 414\n", "refused:4: an odd number of hex digits"},
        {"odd-hex", m + "X 414 text\n", "refused:4: an odd number of hex digits"},
        {"not-hex", m + "X 41G1\n", "refused:4: a character that is not hex: \"G\""},
        {"not-hex", m + "X 41g\n", "refused:4: a character that is not hex: \"g\""},
        {"not-hex", m + "X 41/:@`\n", "refused:4: a character that is not hex: \"/\""},
        {"not-hex", m + "X 41\t41\n", "refused:4: a character that is not hex: \"\\t\""},
        {"s-quoted", m + "S \"a~\"b~~c\"\n", "1" + f + "a\"b~c;"},
        {"s-quoted", m + "S \"a~xb\" \t\n", "1" + f + "a~xb;"},
        {"s-quoted", m + "S \"\"\n", "1" + f + ";"},
        {"s-no-closing-quote", m + "S \"open\n", "refused:4: a string without its closing quote"},
        {"s-no-closing-quote", m + "S \"ends~\"\n",
         "refused:4: a string without its closing quote"},
        {"s-text-after-quote", m + "S \"abc\"def\n",
         "refused:4: text after the string's closing quote: \"def\""},
        {"s-text-after-quote", m + "S \"abc\" \"d\"\n",
         "refused:4: text after the string's closing quote: \" \\\"d\\\"\""},
        {"s-plain", m + "S plain \t \n", "1" + f + "plain;"},
        {"s-plain", m + "S  lead\n", "1" + f + " lead;"},
        {"s-plain", m + "S \n", "1" + f + ";"},
        {"t-data", m + "T  as is  \n", "1" + f + " as is  ;"},
        {"t-data", m + "T \n", "1" + f + ";"},
        {"too-large", m + "T " + std::string(1000, 'a') + "\n",
         "1" + f + std::string(1000, 'a') + ";"},
        {"too-large", m + "T " + std::string(999, 'a') + "\nX 4142\n",
         "refused:5: a message larger than --max-input-size: message 1 holds more than 1000 "
         "bytes"},
    };
    std::set<std::string> shown;
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.file), c.read) << c.form << ": " << c.file.substr(0, 120);
        shown.insert(c.form);
    }
    for (const host::LineFormRule& row : host::UNLOAD_LINE_FORMS) {
        EXPECT_EQ(shown.count(row.name), 1U) << "no case shows the form " << row.name;
        EXPECT_EQ(&host::lineFormRule(row.form), &row) << row.name;
    }
    // A line of 65,536 bytes is the longest read.
    EXPECT_EQ(read(m + "X " + std::string(65534, '4') + "\n", 40000).size(),
              ("1" + f + ";").size() + 32767);
}

// Data lines that follow an X line of hex to its end are read in runs: each line of a run is
// taken or refused exactly as alone, whatever its length beside the line before it, wherever
// the reading buffer ends, and whether the check decodes it or only checks it.
TEST_F(UnloadReaderTest, RunsOfDataLinesReadAsEachLineAlone) {
    const std::string m = MQMD;
    const std::string f = MQMD_READ;
    const std::string zz = m + "X 5A5A\nX 5A5A\n";  // a run from line 5 on
    std::string many;  // 5,000 lines of 25 bytes: the buffer ends often
    std::string manyData;
    for (int i = 0; i < 5000; ++i) {
        many += "X 30313233343536373839414243444546474849" + std::string(i % 2 == 0 ? "4A" : "4a") +
                "4B4C4D4E4F\n";
        manyData += "0123456789ABCDEFGHIJKLMNO";
    }
    struct Case {
        const char* what;
        std::string file;
        std::string read;
        std::size_t maxBytes;
    };
    const Case cases[] = {
        {"as long as the line before", zz + "X 4142\n", "1" + f + "ZZZZAB;", 1000},
        {"shorter", zz + "X 41\n", "1" + f + "ZZZZA;", 1000},
        {"longer", zz + "X 414243\n", "1" + f + "ZZZZABC;", 1000},
        {"no data", zz + "X \nX 41\n", "1" + f + "ZZZZA;", 1000},
        {"CRLF", zz + "X 41\r\nX 4243\r\n", "1" + f + "ZZZZABC;", 1000},
        {"a text column", zz + "X 4142 AB\nX 43\n", "1" + f + "ZZZZABC;", 1000},
        {"other kinds", zz + "T t\nX 41\nS \"s\"\n", "1" + f + "ZZZZtAs;", 1000},
        {"the next message", zz + "X 41\n" + m + "X 42\n", "1" + f + "ZZZZA;7" + f + "B;", 1000},
        {"odd", zz + "X 414\n", "refused:6: an odd number of hex digits", 1000},
        {"not hex", zz + "X 41G1\n", "refused:6: a character that is not hex: \"G\"", 1000},
        {"two CRs", zz + "X 41\r\r\n", "refused:6: a character that is not hex: \"\\x0D\"", 1000},
        {"NUL", zz + std::string("X 41\0\n", 6), "refused:6: a NUL byte: not a text file", 1000},
        {"no blank after the kind", zz + "X0A1B2C3\n",
         "refused:6: a data line needs a blank after its kind", 1000},
        {"an LF where the line before ended", zz + "X 4\n41\n",
         "refused:6: an odd number of hex digits", 1000},
        {"the longest line", zz + "X " + std::string(65534, '4') + "\n",
         "1" + f + "ZZZZ" + std::string(32767, 'D') + ";", 40000},
        {"a line too long", zz + "X " + std::string(65536, '4') + "\n",
         "refused:6: line longer than 65536 bytes", 40000},
        {"at the limit", m + "X " + std::string(1996, '4') + "\nX 41\n",
         "1" + f + std::string(998, 'D') + "A;", 999},
        {"over the limit", m + "X " + std::string(1996, '4') + "\nX 4142\n",
         "refused:5: a message larger than --max-input-size: message 1 holds more than 999 "
         "bytes",
         999},
        {"many", zz + many, "1" + f + "ZZZZ" + manyData + ";", 200000},

        {"many, then a fault", zz + many + "X 4\n", "refused:5006: an odd number of hex digits",
         200000},
        {"many, then a line not hex", zz + many + "X 4G\n",
         "refused:5006: a character that is not hex: \"G\"", 200000},
        {"not hex where the check keeps nothing more", zz + "X 414243\nX 4G41424344454647\n",
         "refused:7: a character that is not hex: \"G\"", 1000},
        {"more than a stage holds",
         zz + many + many + many + many + many + many + many + many + many,
         "1" + f + "ZZZZ" + manyData + manyData + manyData + manyData + manyData + manyData +
             manyData + manyData + manyData + ";",
         2000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.file, c.maxBytes), c.read) << c.what;
    }
    // A line too long, after enough lines that the reader's buffer has grown to hold it
    // whole, wherever it falls in the buffer: the run refuses it as next() does.
    for (std::size_t lines = 0; lines <= std::size_t{32} * 820; lines += 820) {
        std::string before = many;
        for (std::size_t i = 0; i < lines; ++i) before += "X 41\n";
        const std::string file = zz + before + "X " + std::string(65536, '4') + "\n";
        EXPECT_EQ(read(file, 400000),
                  "refused:" + std::to_string(5006 + lines) + ": line longer than 65536 bytes")
            << lines;
    }
    // The check keeps the start of a message and counts the rest: a run's later lines are
    // checked, not kept.
    write(zz + many);
    EXPECT_EQ(readFile(200000, KEPT_IN_A_CHECK),
              "1" + f + std::to_string(4 + manyData.size()) + ":ZZZZ;");
}

// The check keeps the start of each message's data, and its length, and reads every line.
TEST_F(UnloadReaderTest, ACheckKeepsTheStartOfEachMessage) {
    write(std::string(MQMD) + "X 4142434445\nT fgh\n" + MQMD + "X 41\n");
    EXPECT_EQ(readFile(1000, KEPT_IN_A_CHECK), "1|MQSTR   |546|819||8:ABCD;6|MQSTR   |546|819||A;");
    write(std::string(MQMD) + "X 4142434445\n" + MQMD + "X 4G\n");
    EXPECT_EQ(readFile(1000, KEPT_IN_A_CHECK), "refused:8: a character that is not hex: \"G\"");
}

// The guide's table of line forms lists the reader's, in its order, with the same rule.
TEST_F(UnloadReaderTest, TheGuidesTableListsEveryLineFormAndItsRule) {
    std::ifstream guide(OSTREVEL_GUIDE_PATH);
    ASSERT_TRUE(guide) << OSTREVEL_GUIDE_PATH;
    std::vector<std::string> listed;
    bool inTable = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("| line form |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        listed.push_back(line);
    }
    std::vector<std::string> rows;
    for (const host::LineFormRule& row : host::UNLOAD_LINE_FORMS) {
        rows.push_back(std::string("| `") + row.name + "` | " + (row.taken ? "taken" : "refused") +
                       " | " + row.rule + " |");
    }
    EXPECT_EQ(listed, rows);
}

// The header is the comment lines before the first message; comments between messages are
// not part of it.
TEST_F(UnloadReaderTest, TheHeaderIsWhatComesBeforeTheFirstMessage) {
    write("* one\n* two\n\n" + std::string(MQMD) + "X 41\n* between\n" + MQMD + "X 42\n");
    host::UnloadReader reader(path_.string(), 1000);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.header(), (std::vector<std::string>{"* one", "* two"}));
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.header(), (std::vector<std::string>{"* one", "* two"}));
}

TEST_F(UnloadReaderTest, AFileThatChangedAfterItsCheckIsRefused) {
    write(std::string(MQMD) + "X 41\n");
    std::optional<host::FileState> checked;
    {
        host::UnloadReader check(path_.string(), 1000);
        while (check.next()) {
        }
        checked = check.openedState();
    }
    ASSERT_TRUE(checked);
    {
        host::UnloadReader again(path_.string(), 1000, checked);  // unchanged: read again
        EXPECT_TRUE(again.next());
    }
    std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(MQMD) << "X 42\n";
    try {
        host::UnloadReader changed(path_.string(), 1000, checked);
        ADD_FAILURE() << "a grown file was read again";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("changed since it was checked"), std::string::npos)
            << error.what();
    }
}

// A file that grows while it is read again is read no further than its check: what was
// appended is not replayed, as the run's plan and progress count only what was checked.
TEST_F(UnloadReaderTest, AFileThatGrowsWhileItIsReadAgainIsReadAsChecked) {
    write(std::string(MQMD) + "X 41\n");
    std::optional<host::FileState> checked;
    {
        host::UnloadReader check(path_.string(), 1000);
        while (check.next()) {
        }
        checked = check.openedState();
    }
    host::UnloadReader again(path_.string(), 1000, checked);
    std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(MQMD) << "X 42\n";
    std::size_t messages = 0;
    while (again.next()) ++messages;
    EXPECT_EQ(messages, 1U);
}

// A file cut while it is read again, at a line's end or inside a line, or written over in
// place (its size kept, every line still valid), is refused as changed, not read as a shorter
// file, as one cut short, or as what was checked.
TEST_F(UnloadReaderTest, AFileCutOrWrittenOverWhileItIsReadAgainIsRefused) {
    const std::string one = std::string(MQMD) + "X " + std::string(50, '4') + "\n";
    std::string text;
    while (text.size() < std::size_t{1024} * 1024) text += one;
    struct Change {
        const char* name;
        void (*make)(const fs::path& path, const std::string& text, std::size_t one);
    };
    const Change changes[] = {
        {"cut at a line's end",
         [](const fs::path& path, const std::string& t, std::size_t size) {
             fs::resize_file(path, t.size() / 2 / size * size);
         }},
        {"cut inside a line", [](const fs::path& path, const std::string& t,
                                 std::size_t) { fs::resize_file(path, t.size() / 2); }},
        {"written over in place",
         [](const fs::path& path, const std::string& t, std::size_t) {
             std::string changed = t;
             changed[changed.size() - 2] = '5';  // still hex, still the same size
             std::ofstream(path, std::ios::binary) << changed;
             // A later time, whatever the file system's clock granularity.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         }},
    };
    for (const Change& change : changes) {
        write(text);
        std::optional<host::FileState> checked;
        {
            host::UnloadReader check(path_.string(), 1000);
            while (check.next()) {
            }
            checked = check.openedState();
        }
        host::UnloadReader again(path_.string(), 1000, checked);
        ASSERT_TRUE(again.next());
        change.make(path_, text, one.size());
        try {
            while (again.next()) {
            }
            ADD_FAILURE() << "a file " << change.name << " was read as checked";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find("changed since it was checked"),
                      std::string::npos)
                << change.name << ": " << error.what();
        }
    }
}

}  // namespace
