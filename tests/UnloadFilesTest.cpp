// UnloadFilesTest.cpp - ostrevel-host on queue unload files as files: bad files refused by
// line, inspect --unload, where messages start, inputs read only once, each file's own
// outputs, and --force over an earlier run's.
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

// An earlier --unload --output run's files are the tool's own: recorded with what they hold,
// however many pieces they were written in, so that --force replaces them.
TEST_F(UnloadReplayTest, ForceReplacesAnEarlierRunsUnloadOutputs) {
    Bytes body(300000);  // some 600 KB of X lines: written in several pieces
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
    const std::string file = HEADER + message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", body, 1) +
                             message(ASCII_LITTLE, CCSID_ASCII, "MQSTR   ", bytesOf("two"), 2);
    write(dir / "in/q.unload", file);
    const std::string args = replay("ANY", "TOIMS", "100") + "--output " + quoted(dir / "o") + " " +
                             quoted(dir / "in/q.unload");
    const Outcome first = run(args);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(slurp(dir / "o/.ostrevel-host-run").find("\nfile out/q.unload "), std::string::npos);
    const Outcome forced = run(args + " --force");
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(slurp(dir / "o/out/q.unload"), file);
}

}  // namespace
