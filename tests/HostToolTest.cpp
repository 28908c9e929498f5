// HostToolTest.cpp - runs ostrevel-host as a user does, as a process, and checks its output,
// the files it writes and its exit code.
#include "HostToolFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <vector>

namespace {

using namespace ostrevel_test;

TEST_F(HostToolTest, ManifestBatchToIms) {
    const Outcome o = run(node("ANY", "TOIMS") + " --manifest '" + SAMPLES + "/to-ims.manifest'");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("order.txt       converted -> out"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("plain-text.txt  unchanged -> out"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("information: Message propagated"), std::string::npos);
    EXPECT_NE(o.out.find("3 messages: 2 converted to out, 1 unchanged to out, 0 to failure"),
              std::string::npos);
}

// A manifest's "-" in the MQIIH column means no MQIIH, not a Format named "-"; as a body it is
// standard input, read once.
TEST_F(HostToolTest, ManifestDashMeansNoMqiih) {
    write(dir / "order.txt", "ORDER");
    write(dir / "m.manifest", "order.txt MQIMS -\norder.txt MQIMS MQIMSVS\n");
    const Outcome o =
        run(node("ANY", "TOIMS") + " --json --manifest '" + (dir / "m.manifest").string() + "'");
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.out.find("\"code\":\"no-mqiih\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"code\":\"converted\""), std::string::npos) << o.out;
    write(dir / "stdin.manifest", "- MQSTR\n");
    const Outcome piped =
        run(node("ANY", "TOIMS") + " --json --manifest '" + (dir / "stdin.manifest").string() + "'",
            (dir / "order.txt").string());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("\"input\":\"-\",\"output\":null,\"terminal\":\"out\""),
              std::string::npos)
        << piped.out;
}

TEST_F(HostToolTest, FailuresGiveExitCodeOneAndOutputFolders) {
    const Outcome o = run(node("ALLIMS", "FROMIMS") + " --manifest '" + SAMPLES +
                          "/from-ims.manifest' --output '" + (dir / "result").string() + "'");
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.out.find("malformed-framed.bin  unchanged -> failure"), std::string::npos) << o.out;
    EXPECT_EQ(slurp(dir / "result" / "out" / "reply-framed.bin"),
              "REPLY 4711 ACCEPTED SHIP 2026-12-14");
    EXPECT_EQ(slurp(dir / "result" / "failure" / "malformed-framed.bin"),
              slurp(fs::path(SAMPLES) / "malformed-framed.bin"));
    EXPECT_TRUE(fs::exists(dir / "result" / "failure" / "plain-text.txt"));
}

TEST_F(HostToolTest, SingleMessageBodyGoesToStandardOutputAndRoundTrips) {
    const Outcome wrapped =
        run(node("ANY", "TOIMS") + " --mqmd-format MQIMSVS -", SAMPLES + "/order.txt");
    ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err;
    const std::string original = slurp(fs::path(SAMPLES) / "order.txt");
    EXPECT_EQ(wrapped.out, std::string("\x00\x20\x00\x00", 4) + original);
    EXPECT_NE(wrapped.err.find("(stdin)"), std::string::npos);  // the report is on stderr
    write(dir / "wrapped.bin", wrapped.out);
    const Outcome stripped =
        run(node("ANY", "FROMIMS") + " --mqmd-format MQIMS --iih-format MQIMSVS '" +
            (dir / "wrapped.bin").string() + "'");
    ASSERT_EQ(stripped.exitCode, 0) << stripped.err;
    EXPECT_EQ(stripped.out, original);
    // Not with --unload: a single message's body alone is not what the queue held; its row
    // goes to standard output as for any batch, and nothing else.
    write(dir / "one.unload", "A ENC 546\nA CCS 819\nA FMT MQSTR\nS \"abc\"\n");
    const Outcome unload = run(node("ANY", "TOIMS") + " --unload " + quoted(dir / "one.unload"));
    ASSERT_EQ(unload.exitCode, 0) << unload.err;
    EXPECT_EQ(unload.err, "");
    EXPECT_NE(unload.out.find("one.unload#1"), std::string::npos) << unload.out;
    EXPECT_EQ(unload.out.find("abc"), std::string::npos) << unload.out;
    // A message without MSI has no MsgId: null in JSON, not an empty one.
    const Outcome json =
        run(node("ANY", "TOIMS") + " --unload --json " + quoted(dir / "one.unload"));
    EXPECT_NE(json.out.find("\"msgId\":null,\"mqmdFormat\":\"MQSTR   \""), std::string::npos)
        << json.out;
    // inspect names standard input as every other command does.
    const Outcome inspected = run("inspect --unload -", (dir / "one.unload").string());
    EXPECT_EQ(inspected.exitCode, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("\nstandard input: 1 message\n"), std::string::npos)
        << inspected.out;
}

TEST_F(HostToolTest, JsonLinesAndManyThreadsAgree) {
    std::string manifest;
    for (int i = 0; i < 60; ++i) {
        manifest += std::string(i % 3 == 0   ? "malformed-framed.bin MQIMSVS\n"
                                : i % 3 == 1 ? "reply-framed.bin MQIMSVS\n"
                                             : "plain-text.txt MQSTR\n");
    }
    fs::copy(SAMPLES, dir / "samples");
    write(dir / "samples" / "many.manifest", manifest);
    const std::string batch = node("ANY", "FROMIMS") + " --json --manifest '" +
                              (dir / "samples" / "many.manifest").string() + "'";
    const Outcome one = run(batch);
    const Outcome four = run(batch + " --jobs 4");
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(four.exitCode, 1);
    EXPECT_EQ(one.out, four.out);  // the same lines, in input order
    EXPECT_NE(one.out.find("{\"input\":\"reply-framed.bin\",\"output\":null,\"terminal\":\"out\","
                           "\"converted\":true,\"inputBytes\":47,\"outputBytes\":35,\"reason\":{"
                           "\"code\":\"converted\",\"text\":\"3 segments stripped, 35 bytes of "
                           "data\"},\"log\":{\"type\":\"information\",\"text\":\"Message "
                           "propagated\"},\"agrees\":true}"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("{\"summary\":{\"messages\":60,\"converted\":20,\"unchanged\":20,"
                           "\"failure\":20,\"nowhere\":0,\"disagreements\":0,\"reasons\":{"
                           "\"converted\":20,\"forwarded-not-ims\":20,\"broken-framing\":20}}}"),
              std::string::npos)
        << one.out;
}

TEST_F(HostToolTest, InspectListsSegmentsAndNamesTheFault) {
    const Outcome valid = run("inspect '" + SAMPLES + "/reply-framed.bin'");
    EXPECT_EQ(valid.exitCode, 0);
    EXPECT_NE(valid.out.find("      15     13  00 00       9  41 43 43 45 50 54 45 44  |ACCEPTED|"),
              std::string::npos)
        << valid.out;
    EXPECT_NE(valid.out.find("valid: 3 segments, 35 data bytes"), std::string::npos);
    const Outcome invalid = run("inspect '" + SAMPLES + "/malformed-framed.bin'");
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_NE(invalid.out.find("invalid at offset 15: segment runs past the end of the body"),
              std::string::npos)
        << invalid.out;
    write(dir / "short.bin", std::string("\x00\x05\x00\x00"
                                         "A\x00",
                                         6));
    EXPECT_NE(run("inspect '" + (dir / "short.bin").string() + "'")
                  .out.find("invalid at offset 5: 1 to 3 bytes left"),
              std::string::npos);
    write(dir / "empty.bin", "");
    EXPECT_EQ(run("inspect '" + (dir / "empty.bin").string() + "'").exitCode, 0);
    // --hex on 16 data bytes: one line of them, no empty line after it.
    write(dir / "sixteen.bin", std::string("\x00\x14\x00\x00", 4) + "ABCDEFGHIJKLMNOP");
    const Outcome hex = run("inspect --hex '" + (dir / "sixteen.bin").string() + "'");
    EXPECT_EQ(std::count(hex.out.begin(), hex.out.end(), '\n'), 4) << hex.out;
    EXPECT_NE(hex.out.find("|ABCDEFGHIJKLMNOP|\nvalid: 1 segment, 16 data bytes"),
              std::string::npos)
        << hex.out;
    // Data shown whole is not marked as cut short; one byte is "1 byte"; "--" ends options.
    write(dir / "eight.bin", std::string("\x00\x0C\x00\x00"
                                         "ABCDEFGH",
                                         12));
    write(dir / "nine.bin", std::string("\x00\x0D\x00\x00"
                                        "ABCDEFGHI",
                                        13));
    write(dir / "-one.bin", "A");
    EXPECT_NE(run("inspect " + quoted(dir / "eight.bin")).out.find("|ABCDEFGH|\n"),
              std::string::npos);
    EXPECT_NE(run("inspect " + quoted(dir / "nine.bin")).out.find("|ABCDEFGH| ...\n"),
              std::string::npos);
    const Outcome one = run("inspect -- " + quoted(dir / "-one.bin"));
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_NE(one.out.find("-one.bin: 1 byte\n"), std::string::npos) << one.out;
}

// Every bad input gets one clear line on standard error and exit code 2, never a crash.
TEST_F(HostToolTest, BadInputGetsOneClearMessage) {
    write(dir / "not-a-plugin.so", "this is text");
    fs::create_directories(dir / "folder");
    const std::string order = "'" + SAMPLES + "/order.txt'";
    struct Case {
        std::string args;
        std::string message;
    };
    std::vector<Case> cases = {
        {node("ANY", "TOIMS") + " --mqmd-format MQIMSVS missing.bin",
         "cannot read missing.bin: No such file or directory"},
        {node("ANY", "TOIMS") + " --mqmd-format MQIMSVS '" + (dir / "folder").string() + "'",
         "Is a directory"},
        {"run --plugin '" + (dir / "not-a-plugin.so").string() + "' --mqmd-format X " + order,
         "cannot load plug-in"},
        {"run --plugin '" + (dir / "nothing.so").string() + "' --mqmd-format X " + order,
         "no such file"},
        {"run --plugin '" + std::string(OSTREVEL_BROKERSIM_PATH) + "' --mqmd-format X " + order,
         "is not an Ostrevel plug-in: it does not export bipGetMessageflowNodeFactory"},
        {node("ANY", "TOIMS") + " --colour red " + order, "unknown option --colour"},
        {node("ANY", "TOIMS") + " --set COLOUR=red --mqmd-format X " + order,
         "unknown attribute COLOUR"},
        {node("ANY", "TOIMS", "12kb") + " --mqmd-format X " + order,
         "--max-size needs a whole number of bytes, not '12kb'"},
        {node("ANY", "TOIMS", "99999999999") + " --mqmd-format X " + order, "whole number"},
        {node("ANY", "TOIMS") + " " + order, "give the messages' --mqmd-format"},
        {node("ANY", "TOIMS") + " --mqmd-format", "--mqmd-format needs a value"},
        {node("ANY", "TOIMS") + " --jobs 2 --jobs 3 --mqmd-format X " + order,
         "run: --jobs is given twice"},
        {node("ANY", "TOIMS") + " --manifest '" + (dir / "none.manifest").string() + "'",
         "No such file or directory"},
        {"inspect", "give the FILE to inspect"},
        {"frobnicate", "unknown command frobnicate"},
    };
    // A plug-in that calls a function nothing defines is refused as it loads, as a broker
    // refuses it, not ended by the loader when the call is reached. (Windows binds every
    // import as it loads a library.)
    if (!TOOL_ON_WINDOWS) {
        cases.push_back({"run --plugin " + quoted(OSTREVEL_UNRESOLVED_IMPORT_PLUGIN_PATH) +
                             " --mqmd-format X " + order,
                         "cannot load plug-in " +
                             std::string(OSTREVEL_UNRESOLVED_IMPORT_PLUGIN_PATH) +
                             ": undefined symbol: ostrevelTestFunctionDefinedNowhere"});
    }
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << "\n" << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.rfind("ostrevel-host: ", 0), 0U) << o.err;
    }
    write(dir / "bad.manifest", "order.txt\n");
    EXPECT_NE(run(node("ANY", "TOIMS") + " --manifest '" + (dir / "bad.manifest").string() + "'")
                  .err.find("bad.manifest:1: expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT]"),
              std::string::npos);
}

// Every route carries its reason, from the node's own rules, and the plug-in agrees with it.
TEST_F(HostToolTest, EveryRouteHasItsReason) {
    write(dir / "big.bin", std::string(40000, 'a'));
    write(dir / "little.bin", std::string("\x07\x00\x00\x00"
                                          "abc"
                                          "\x05\x00\x00\x00"
                                          "d",
                                          12));
    const std::string order = quoted(fs::path(SAMPLES) / "order.txt");
    const std::string framed = quoted(fs::path(SAMPLES) / "reply-framed.bin");
    const std::string broken = quoted(fs::path(SAMPLES) / "malformed-framed.bin");
    const std::string longFormat(100, 'F');
    struct Case {
        std::string args;
        int exitCode;
        std::string code;
        std::string text;
    };
    const Case cases[] = {
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format MQIMSVS " + order, 0,
         "converted", "wrapped into one segment, LL 32"},
        {"--msgtypes ANY --direction FROMIMS --max-size 100 --mqmd-format MQIMSVS " + framed, 0,
         "converted", "3 segments stripped, 35 bytes of data"},
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format MQSTR " + order, 0,
         "forwarded-not-ims", "MQMD Format 'MQSTR   ' is no IMS format; MSGTYPES 'ANY' forwards"},
        {"--msgtypes ALLIMS --direction TOIMS --max-size 100 --mqmd-format MQSTR " + order, 1,
         "not-ims", "MSGTYPES 'ALLIMS' refuses it"},
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format MQIMS " + order, 1,
         "no-mqiih", "MQMD Format 'MQIMS   ' names an MQIIH header, but the message has none"},
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format MQIMS --iih-format "
         "MQSTR " +
             order,
         1, "mqiih-format-not-mqimsvs", "MQIIH Format 'MQSTR   ' is not MQIMSVS"},
        {"--msgtypes IMSIIH --direction TOIMS --max-size 100 --mqmd-format MQIMSVS " + order, 1,
         "no-mqiih-under-imsiih",
         "MQMD Format 'MQIMSVS ' under MSGTYPES 'IMSIIH': only MQIMS messages with an MQIIH are "
         "converted, and this one has no MQIIH"},
        // The node does not look for an MQIIH under MQIMSVS, whatever was given.
        {"--msgtypes IMSIIH --direction TOIMS --max-size 100 --mqmd-format MQIMSVS --iih-format "
         "MQIMSVS " +
             order,
         1, "no-mqiih-under-imsiih", "(the node does not look at the MQIIH given)"},
        // An empty Format is padded to blanks, which the node does not take for MQIMS.
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format '' " + order, 0,
         "forwarded-not-ims", "MQMD Format '        ' (blank: the node compares the blanks"},
        // The longest Format the node reads whole is 79 characters.
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format " + std::string(79, 'F') +
             " " + order,
         0, "forwarded-not-ims", "is no IMS format"},
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format " + std::string(80, 'F') +
             " " + order,
         1, "format-unreadable",
         "MQMD Format of 80 characters is longer than the broker's read of it takes (79)"},
        // A body exactly MAXMSGDATASIZE long fits the work buffer.
        {"--msgtypes ANY --direction TOIMS --max-size 28 --mqmd-format MQIMSVS " + order, 0,
         "converted", "wrapped into one segment, LL 32"},
        {"--msgtypes ANY --direction TOIMS --max-size 27 --mqmd-format MQIMSVS " + order, 1,
         "over-max-size", "body of 28 bytes is over MAXMSGDATASIZE 27"},
        {"--msgtypes ANY --direction TOIMS --max-size 100 --mqmd-format " + longFormat + " " +
             order,
         1, "format-unreadable",
         "MQMD Format of 100 characters is longer than the broker's read of it takes (79)"},
        {"--msgtypes ANY --direction TOIMS --max-size -1 --mqmd-format MQIMSVS " + order, 1,
         "max-size-negative", "MAXMSGDATASIZE is -1: the node converts nothing"},
        {"--msgtypes ANY --direction TOIMS --mqmd-format MQIMSVS " + order, 1, "max-size-zero",
         "body of 28 bytes, MAXMSGDATASIZE is 0 (the node's default: set --max-size)"},
        {"--msgtypes ANY --direction TOIMS --max-size 10 --mqmd-format MQIMSVS " + order, 1,
         "over-max-size", "body of 28 bytes is over MAXMSGDATASIZE 10"},
        // An attribute by --set is the node's as by its own option.
        {"--msgtypes ANY --direction TOIMS --set MAXMSGDATASIZE=10 --mqmd-format MQIMSVS " + order,
         1, "over-max-size", "body of 28 bytes is over MAXMSGDATASIZE 10"},
        {"--msgtypes ANY --direction TOIMS --max-size 50000 --mqmd-format MQIMSVS " +
             quoted(dir / "big.bin"),
         1, "too-long-for-one-segment", "body of 40000 bytes is over 32767 bytes"},
        {"--msgtypes ANY --direction FROMIMS --max-size 100 --mqmd-format MQIMSVS " + broken, 1,
         "broken-framing", "broken framing at offset 15: segment runs past the end of the body"},
        // Prefixes that frame the body when read little-endian: the sender's byte order.
        {"--msgtypes ANY --direction FROMIMS --max-size 100 --mqmd-format MQIMSVS " +
             quoted(dir / "little.bin"),
         1, "broken-framing", "past the end of the body (LL written little-endian)\""},
    };
    for (const Case& c : cases) {
        // --json puts even a single message's line on standard output.
        const Outcome o = run("run --plugin " + quoted(PLUGIN) + " --json " + c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.args << "\n" << o.err;
        EXPECT_NE(o.out.find("\"reason\":{\"code\":\"" + c.code + "\",\"text\":\""),
                  std::string::npos)
            << c.args << "\n"
            << o.out;
        EXPECT_NE(o.out.find(c.text), std::string::npos) << c.args << "\n" << o.out;
        EXPECT_NE(o.out.find("\"agrees\":true"), std::string::npos) << o.out;
    }
    // The table gives the same reasons, and the summary counts them.
    const Outcome table = run(node("ANY", "FROMIMS", "30") + " --manifest " +
                              quoted(fs::path(SAMPLES) / "from-ims.manifest"));
    EXPECT_EQ(table.exitCode, 1) << table.err;
    EXPECT_NE(table.out.find("body of 47 bytes is over MAXMSGDATASIZE 30"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("1 to out: 1 forwarded as not IMS\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("3 to failure: 2 over MAXMSGDATASIZE 30, 1 broken framing\n"),
              std::string::npos)
        << table.out;
}

// Settings that defeat every conversion, or that the node holds otherwise than given, are said.
TEST_F(HostToolTest, WarnsOfSettingsThatFailEveryConversion) {
    const std::string order = quoted(fs::path(SAMPLES) / "order.txt");
    const Outcome wrapped = run("run --plugin " + quoted(PLUGIN) +
                                " --msgtypes ANY --direction TOIMS"
                                " --set MAXMSGDATASIZE=999999999999 "
                                "--mqmd-format MQIMSVS --output " +
                                quoted(dir / "o") + " " + order);
    EXPECT_EQ(wrapped.exitCode, 1);
    EXPECT_NE(wrapped.err.find("warning: MAXMSGDATASIZE '999999999999' is held by the node as "
                               "-727379969"),
              std::string::npos)
        << wrapped.err;
    EXPECT_NE(wrapped.out.find("MAXMSGDATASIZE is -727379969: the node converts nothing"),
              std::string::npos)
        << wrapped.out;
    const Outcome negative = run("run --plugin " + quoted(PLUGIN) +
                                 " --max-size -1 --mqmd-format MQIMSVS --json " + order);
    EXPECT_NE(negative.err.find("warning: MAXMSGDATASIZE is -1: every message that needs "
                                "converting goes to failure"),
              std::string::npos)
        << negative.err;
    // Every text the node holds otherwise than it reads is said: a wrap past 64 bits, and a
    // number with text after it.
    struct Case {
        std::string value;
        std::string warning;
    };
    const Case cases[] = {
        {"4294967396x",
         "MAXMSGDATASIZE '4294967396x' is held by the node as 100 (it keeps 32 "
         "bits; it reads no further than 'x')\n"},
        {"18446744073709551716",
         "MAXMSGDATASIZE '18446744073709551716' is held by the node as "
         "100 (it keeps 32 bits)\n"},
        {"100x",
         "MAXMSGDATASIZE '100x' is held by the node as 100 (it reads no further than "
         "'x')\n"},
        {" 0100", ""},
        // 256 work buffers of 2 GiB at once: more than any machine here has.
        {"2147483647' --jobs '256",
         "MAXMSGDATASIZE 2147483647 on 256 threads takes up to "
         "549755813632 bytes of work buffers at once, more than this "
         "machine's"},
    };
    for (const Case& c : cases) {
        const Outcome o =
            run("run --plugin " + quoted(PLUGIN) + " --set 'MAXMSGDATASIZE=" + c.value +
                "' --mqmd-format MQSTR --json " + order);
        EXPECT_EQ(o.exitCode, 0) << c.value << o.err;
        if (c.warning.empty()) {
            EXPECT_EQ(o.err, "") << c.value;
        } else {
            EXPECT_NE(o.err.find("warning: " + c.warning), std::string::npos) << c.value << "\n"
                                                                              << o.err;
        }
    }
}

// A plug-in that sends messages elsewhere than its rules say is caught, loudly, exit code 2.
TEST_F(HostToolTest, DisagreementBetweenPluginAndRulesIsReported) {
    const Outcome o =
        run("run --plugin " + quoted(OSTREVEL_RULE_BREAKING_PLUGIN_PATH) +
            " --msgtypes ALLIMS --direction FROMIMS --max-size 100 --mqmd-format MQIMSVS --json " +
            quoted(fs::path(SAMPLES) / "malformed-framed.bin") + " " +
            quoted(fs::path(SAMPLES) / "reply-framed.bin"));
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("DISAGREEMENT on " + SAMPLES +
                         "/malformed-framed.bin: the plug-in sent "
                         "it unchanged -> out, the rules say unchanged -> failure"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("the rules say converted -> out"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("2 messages went elsewhere than the node's own rules say"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("\"agrees\":false"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"disagreements\":2,\"reasons\":{}"), std::string::npos) << o.out;
    // The summary's lines agree: messages the plug-in sent elsewhere are counted by the route
    // they took, not under the rules' reason for another route.
    const Outcome table =
        run("run --plugin " + quoted(OSTREVEL_RULE_BREAKING_PLUGIN_PATH) +
            " --msgtypes ALLIMS --direction FROMIMS --max-size 100 --mqmd-format MQIMSVS " +
            quoted(fs::path(SAMPLES) / "malformed-framed.bin") + " " +
            quoted(fs::path(SAMPLES) / "reply-framed.bin"));
    EXPECT_NE(table.out.find("2 messages: 0 converted to out, 2 unchanged to out, 0 to failure, "
                             "0 nowhere\n2 to out: 2 where the plug-in and its rules disagree\n"),
              std::string::npos)
        << table.out;
    // The right route with a body no rule makes is a disagreement too.
    const Outcome body = run("run --plugin " + quoted(OSTREVEL_RULE_BREAKING_PLUGIN_PATH) +
                             " --direction TOIMS --max-size 100 --debug WRONG-BODY --mqmd-format "
                             "MQIMSVS --json " +
                             quoted(fs::path(SAMPLES) / "order.txt"));
    EXPECT_EQ(body.exitCode, 2);
    EXPECT_NE(body.err.find("the plug-in's converted body (5 bytes) differs from the rules' (32 "
                            "bytes)"),
              std::string::npos)
        << body.err;
    // A message that went nowhere has no output size, and its reason is counted.
    const Outcome nowhere = run("run --plugin " + quoted(OSTREVEL_RULE_BREAKING_PLUGIN_PATH) +
                                " --direction TOIMS --max-size 100 --debug NOWHERE --mqmd-format "
                                "MQSTR --json " +
                                quoted(fs::path(SAMPLES) / "order.txt"));
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_NE(nowhere.out.find("\"terminal\":null,\"converted\":false,\"inputBytes\":28,"
                               "\"outputBytes\":null,\"reason\":{\"code\":"
                               "\"terminal-not-attached\""),
              std::string::npos)
        << nowhere.out;
    EXPECT_NE(nowhere.out.find("\"nowhere\":1,\"disagreements\":1,\"reasons\":{"
                               "\"terminal-not-attached\":1}"),
              std::string::npos)
        << nowhere.out;
}

// Runs that could lose output or misread input: each ends with exit code 2 and one line that
// names the stream or file and the reason.
TEST_F(HostToolTest, HostileRunsFailLoudlyAndLoseNothing) {
    const std::string order = quoted(fs::path(SAMPLES) / "order.txt");
    const std::string two = order + " " + quoted(fs::path(SAMPLES) / "customer.txt");
    const std::string toIms = node("ANY", "TOIMS") + " --mqmd-format MQIMSVS ";
    write(dir / "in-the-way", "a file where the output folder should be");
    write(dir / "used" / "out" / "old.bin", "an earlier run's output");
    write(dir / "twice.manifest", "- MQSTR\n- MQSTR\n");
    write(dir / "1001.bin", std::string(1001, 'a'));
    write(dir / "1000.bin", std::string(1000, 'a'));
    write(dir / "rt/out/a.txt", "an earlier run's output, given as input");
    write(dir / "rt/failure/m.manifest", "../out/a.txt MQSTR\n");
    write(dir / "sx/stdin/x.bin", "x");
    write(dir / "sx/t.bin", "t");
    write(dir / "sy/stdin", "s");
    write(dir / "sy/t.bin", "t");
    write(dir / "empty-path.manifest", "# no body path on line 2\n\"\" MQSTR\n");
    write(dir / "missing.manifest", "# the body on line 2 is missing\nmissing.bin MQSTR\n");
    write(dir / "comments.manifest", "# nothing but comments\n\n  # and blanks\n");
    const std::string out = " >" + quoted(dir / "stdout");
    struct Case {
        const char* name;
        std::string args;
        std::string redirections;
        std::string message;
    };
    const Case cases[] = {
        {"standard output full", toIms + two, "</dev/null >/dev/full",
         "cannot write standard output: No space left on device"},
        {"help to a full output", "help", "</dev/null >/dev/full",
         "cannot write standard output: No space left on device"},
        {"inspect to a full output", "inspect " + order, "</dev/null >/dev/full",
         "cannot write standard output: No space left on device"},
        {"standard output full with --output", toIms + "--output " + quoted(dir / "o9") + " " + two,
         "</dev/null >/dev/full",
         "cannot write standard output: No space left on device; nothing was written: " +
             (dir / "o9").string() + " is as it was"},
        {"standard output closed", toIms + two, "</dev/null >&-", "standard output is closed"},
        {"a folder as standard input", toIms + "-", "<" + quoted(SAMPLES) + out,
         "cannot read standard input: Is a directory"},
        {"inspect a folder on standard input", "inspect -", "<" + quoted(SAMPLES) + out,
         "cannot read standard input: Is a directory"},
        {"standard input closed", toIms + "-", "<&-" + out,
         "cannot read standard input: it is closed"},
        {"a manifest on closed standard input", node("ANY", "TOIMS") + " --manifest -", "<&-" + out,
         "cannot read standard input: it is closed"},
        {"an endless input", toIms + "--max-input-size 1000 /dev/zero", "</dev/null" + out,
         "/dev/zero is larger than 1000 bytes: not read further"},
        {"an input one byte over the limit",
         toIms + "--max-input-size 1000 " + quoted(dir / "1001.bin"), "</dev/null" + out,
         "1001.bin is larger than 1000 bytes"},
        {"a file in the way of the output folder",
         toIms + "--output " + quoted(dir / "in-the-way") + " " + order, "</dev/null" + out,
         "it exists and is not a folder"},
        {"a rerun into a used folder", toIms + "--output " + quoted(dir / "used") + " " + order,
         "</dev/null" + out, "is not empty: give --force"},
        {"--force over the run's own input",
         toIms + "--output " + quoted(dir / "rt") + " --force " + quoted(dir / "rt/out/a.txt"),
         "</dev/null" + out, "lies inside the output folder"},
        {"--force over the run's own manifest",
         node("ANY", "TOIMS") + " --output " + quoted(dir / "rt") + " --force --manifest " +
             quoted(dir / "rt/failure/m.manifest"),
         "</dev/null" + out, "m.manifest lies inside the output folder"},
        {"an output that another needs as its folder",
         toIms + "--output " + quoted(dir / "o7") + " - " + quoted(dir / "sx/stdin/x.bin") + " " +
             quoted(dir / "sx/t.bin"),
         "<" + quoted(dir / "sx/t.bin") + out,
         "output paths clash: stdin would be a file and also the folder of stdin/x.bin"},
        {"a file named stdin beside standard input",
         toIms + "--output " + quoted(dir / "o8") + " - " + quoted(dir / "sy/stdin") + " " +
             quoted(dir / "sy/t.bin"),
         "<" + quoted(dir / "sy/t.bin") + out,
         "two inputs would be written to the same output path stdin"},
        {"control characters in a name", toIms + quoted(dir / "no\nsuch\x1b[2J"),
         "</dev/null" + out,
         std::string("no\\nsuch\\x1B[2J\": ") +
             (TOOL_ON_WINDOWS ? "Invalid argument" : "No such file or directory")},
        {"inspect an endless input", "inspect --max-input-size 1000 /dev/zero", "</dev/null" + out,
         "/dev/zero is larger than 1000 bytes"},
        {"an empty body path in a manifest",
         node("ANY", "TOIMS") + " --manifest " + quoted(dir / "empty-path.manifest"),
         "</dev/null" + out, "empty-path.manifest:2: the BODY-FILE is empty"},
        {"a manifest that names no message",
         node("ANY", "TOIMS") + " --output " + quoted(dir / "o11") + " --manifest " +
             quoted(dir / "comments.manifest"),
         "</dev/null" + out, "comments.manifest names no message"},
        {"a missing body names its manifest line",
         node("ANY", "TOIMS") + " --manifest " + quoted(dir / "missing.manifest"),
         "</dev/null" + out,
         "missing.bin: No such file or directory (" + (dir / "missing.manifest").string() + ":2)"},
        {"standard input twice in a manifest",
         node("ANY", "TOIMS") + " --manifest " + quoted(dir / "twice.manifest"), "</dev/null" + out,
         "twice.manifest:2: standard input ('-') can be read only once"},
        {"Formats with a manifest",
         toIms + "--manifest " + quoted(fs::path(SAMPLES) / "to-ims.manifest"), "</dev/null" + out,
         "--mqmd-format does not go with --manifest"},
        {"an empty plug-in path", "run --plugin '' --mqmd-format X " + order, "</dev/null" + out,
         "--plugin needs the path of a plug-in, not ''"},
    };
    // What the Windows tool cannot be given under wine, and why.
    const std::map<std::string, const char*> notOnWindows = {
        {"standard output closed", "wine hands a closed descriptor on as a handle"},
        {"standard input closed", "wine hands a closed descriptor on as a handle"},
        {"a manifest on closed standard input", "wine hands a closed descriptor on as a handle"},
        {"a folder as standard input", "Windows gives no folder as standard input"},
        {"inspect a folder on standard input", "Windows gives no folder as standard input"},
    };
    for (const Case& c : cases) {
        if (TOOL_ON_WINDOWS && notOnWindows.count(c.name) != 0) continue;
        const Outcome o = runRedirected(c.args, c.redirections);
        EXPECT_EQ(o.exitCode, 2) << c.name << "\n" << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.name << "\n" << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.name << "\n" << o.err;
        EXPECT_EQ(o.err.rfind("ostrevel-host: ", 0), 0U) << c.name << "\n" << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << c.name << "\n" << o.err;
    }
    EXPECT_EQ(slurp(dir / "used" / "out" / "old.bin"), "an earlier run's output");
    // Nothing was removed or written by the runs refused before they began.
    EXPECT_EQ(slurp(dir / "rt/out/a.txt"), "an earlier run's output, given as input");
    EXPECT_TRUE(fs::exists(dir / "rt/failure/m.manifest"));
    EXPECT_FALSE(fs::exists(dir / "o7"));
    EXPECT_FALSE(fs::exists(dir / "o8"));
    EXPECT_FALSE(fs::exists(dir / "o9")) << "outputs kept of a run whose report was lost";
    EXPECT_FALSE(fs::exists(dir / "o11")) << "a folder made for a manifest of no message";
    // An error during a progress bar (standard error a terminal, the report not) starts a line
    // of its own. The bar shows once the first window is done; the missing body is in the
    // second. (Not under wine, whose console draws the terminal itself.)
    if (!TOOL_ON_WINDOWS && std::system("command -v script >/dev/null 2>&1") == 0) {
        std::string manifest;
        for (int i = 0; i < 300; ++i) manifest += "1000.bin MQSTR\n";
        write(dir / "progress.manifest", manifest + "gone.bin MQSTR\n");
        const std::string onTerminal =
            "script -qec \"" + TOOL_COMMAND + " " + node("ANY", "TOIMS") + " --manifest " +
            quoted(dir / "progress.manifest") + " >" + quoted(dir / "report") + "\" /dev/null >" +
            quoted(dir / "terminal") + " </dev/null";
        const int ended = std::system(onTerminal.c_str());
        EXPECT_NE(ended, -1);  // the tool itself fails, as the body is missing
        const std::string terminal = slurp(dir / "terminal");
        const std::size_t error = terminal.find("ostrevel-host: cannot read");
        ASSERT_NE(error, std::string::npos) << terminal;
        ASSERT_GT(error, 0U);
        EXPECT_EQ(terminal[error - 1], '\n') << terminal.substr(0, error);
        EXPECT_NE(terminal.find("] 256/301"), std::string::npos);
    }
    // A report that cannot reach a closed standard error is a failure, not a success. (Not
    // under wine, which hands a closed descriptor on as a handle.)
    if (!TOOL_ON_WINDOWS) {
        const std::string closedError =
            TOOL_COMMAND + " " + toIms + order + " >" + quoted(dir / "body") + " 2>&- </dev/null";
        const int status = std::system(closedError.c_str());  // checked below
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    }
    EXPECT_EQ(run(node("ANY", "TOIMS") + " --mqmd-format MQSTR --max-input-size 1000 " +
                  quoted(dir / "1000.bin"))
                  .exitCode,
              0);
    // A reader that stops early is the usual quiet end: the tool ends as a closed pipe ends a
    // program, by SIGPIPE (Windows has none: exit code 2), and says nothing; here the closed
    // pipe is met by the last flush, after the run.
    const int closedPipeEnd = TOOL_ON_WINDOWS ? 2 : 128 + SIGPIPE;
    const Outcome piped = runIntoClosedPipe(toIms + two);
    EXPECT_EQ(piped.exitCode, closedPipeEnd) << piped.err;
    EXPECT_TRUE(piped.err.empty()) << piped.err;
    // So with --output, and the run's staging folder goes with it, but it is a stop: the rows
    // shown named outputs that are not kept, and standard error says so: a report longer than
    // a stream's buffer meets the closed pipe while the run goes.
    std::string rows;
    for (int i = 0; i < 1000; ++i) rows += "1000.bin MQSTR\n";
    write(dir / "rows.manifest", rows);
    const Outcome pipedOutput =
        runIntoClosedPipe(node("ANY", "TOIMS") + " --manifest " + quoted(dir / "rows.manifest") +
                          " --output " + quoted(dir / "o10"));
    EXPECT_EQ(pipedOutput.exitCode, closedPipeEnd) << pipedOutput.err;
    EXPECT_EQ(pipedOutput.err, "ostrevel-host: standard output was closed; nothing was written: " +
                                   (dir / "o10").string() +
                                   " is as it was; the rows shown name outputs that were not "
                                   "kept\n");
    EXPECT_FALSE(fs::exists(dir / "o10")) << "a staging folder left by a closed pipe";
}

// Inputs of the same name in different folders keep apart, each output under its own path,
// and --force replaces the tool's own folders: a message now on failure keeps no old output.
TEST_F(HostToolTest, OutputPathsNeverSwapInputs) {
    write(dir / "in" / "d1" / "x.bin", "one");
    write(dir / "in" / "d2" / "x.bin", "two");
    write(dir / "in" / "x.bin.2", "three");
    const std::string inputs = quoted(dir / "in" / "d1" / "x.bin") + " " +
                               quoted(dir / "in" / "d2" / "x.bin") + " " +
                               quoted(dir / "in" / "x.bin.2");
    const fs::path result = dir / "result";
    const Outcome first = run(node("ANY", "TOIMS") + " --mqmd-format MQIMSVS --json --output " +
                              quoted(result) + " " + inputs);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const auto& [name, content] : {std::pair<std::string, std::string>{"d1/x.bin", "one"},
                                        {"d2/x.bin", "two"},
                                        {"x.bin.2", "three"}}) {
        const std::string written = slurp(result / "out" / name);
        ASSERT_EQ(written.size(), content.size() + 4) << name;
        EXPECT_EQ(written.substr(4), content) << name;
        EXPECT_NE(first.out.find("\"output\":\"" + (result / "out" / name).string() + "\""),
                  std::string::npos)
            << first.out;
    }
    write(result / "notes.txt", "the user's own file beside the tool's folders");
    const std::string toFailure =
        node("ALLIMS", "TOIMS") + " --mqmd-format MQSTR --force --output " + quoted(result);
    for (int round = 1; round <= 2; ++round) {  // the second round clears the first's failure/
        const Outcome again = run(toFailure + " " + inputs);
        EXPECT_EQ(again.exitCode, 1) << round << again.err;
        EXPECT_FALSE(fs::exists(result / "out"));
        EXPECT_EQ(slurp(result / "failure" / "d2" / "x.bin"), "two");
        EXPECT_NE(again.out.find(result.string() + "/failure/d1/x.bin"), std::string::npos)
            << again.out;
    }
    EXPECT_EQ(slurp(result / "notes.txt"), "the user's own file beside the tool's folders");
}

// Every path below `root`, with a file's content, a symlink's target, "<folder>" or "<fifo>": what
// a refused run must leave as it was.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> found;
    if (!fs::exists(fs::symlink_status(root))) return found;
    for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
         ++at) {
        const fs::path& path = at->path();
        const std::string name = path.lexically_relative(root).string();
        if (fs::is_symlink(fs::symlink_status(path))) {
            found[name] = "-> " + fs::read_symlink(path).string();
        } else if (fs::is_directory(path)) {
            found[name] = "<folder>";
        } else if (fs::is_fifo(path)) {
            found[name] = "<fifo>";
        } else {
            found[name] = slurp(path);
        }
    }
    return found;
}

// An earlier run of the tool from D/a.txt into D/dir: the outputs and marker a row starts from.
void runEarlier(HostToolTest& t, const fs::path& d) {
    t.write(d / "a.txt", "a");
    const Outcome earlier = t.run("run --plugin '" + PLUGIN + "' --mqmd-format MQSTR --output " +
                                  t.quoted(d / "dir") + " " + t.quoted(d / "a.txt"));
    ASSERT_EQ(earlier.exitCode, 0) << earlier.err;
}

// An earlier run from D/a.txt and D/sub/b.txt into D/dir, whose out/sub/ then gives way to a
// symlink to `target` (below D) holding the same bytes: out/sub is no longer the tool's.
void runEarlierWithSubLinkedTo(HostToolTest& t, const fs::path& d, const std::string& target) {
    t.write(d / "a.txt", "a");
    t.write(d / "sub/b.txt", "b");
    const Outcome earlier =
        t.run("run --plugin '" + PLUGIN + "' --mqmd-format MQSTR --output " + t.quoted(d / "dir") +
              " " + t.quoted(d / "a.txt") + " " + t.quoted(d / "sub/b.txt"));
    ASSERT_EQ(earlier.exitCode, 0) << earlier.err;
    if (!fs::exists(d / target)) fs::copy(d / "dir/out/sub", d / target);
    fs::remove_all(d / "dir/out/sub");
    fs::create_directory_symlink("../../" + target, d / "dir/out/sub");
}

// The output folder's rules, layout by layout, each with and without --force: a run writes
// into a staging folder and moves out/ and failure/ into place only when it is through;
// --force replaces only the folders an earlier run of this tool made (its marker records
// them), never a file, a folder it did not make, nor an input or a manifest or a folder that
// holds one, by any spelling. A refused run leaves the folder exactly as it was.
TEST_F(HostToolTest, OutputFolderLayoutsWithAndWithoutForce) {
    const std::string unload = quoted(fs::path(SAMPLES) / "ims-requests.unload");
    const std::string plain = "run --plugin '" + PLUGIN + "' --max-size 100 --mqmd-format MQSTR ";
    struct Result {
        int exitCode;
        std::string message;  // in the last line of standard error; empty for none
    };
    struct Layout {
        const char* name;
        void (*make)(HostToolTest& test, const fs::path& d);  // d: the layout's own folder
        std::string args;                                     // "D" stands for d
        Result without;
        Result with;
        bool posixOnly = false;  // a FIFO or a dangling link, which the Windows tool never sees
    };
    const std::string notEmpty = "is not empty: give --force";
    const Layout layouts[] = {
        {"an unload input at DIR/out",
         [](HostToolTest& t, const fs::path& d) {
             fs::create_directories(d / "dir");
             fs::copy_file(fs::path(SAMPLES) / "ims-requests.unload", d / "dir/out");
             fs::copy_file(fs::path(SAMPLES) / "ims-requests.unload", d / "dir/failure");
             (void)t;
         },
         "run --plugin '" + PLUGIN + "' --unload --max-size 100 --output D/dir D/dir/out",
         {2, "D/dir/out is the output folder's own path D/dir/out"},
         {2, "D/dir/out is the output folder's own path D/dir/out"}},
        {"an input at DIR/failure",
         [](HostToolTest& t, const fs::path& d) { t.write(d / "dir/failure", "input"); },
         plain + "--output D/dir D/dir/failure",
         {2, "D/dir/failure is the output folder's own path D/dir/failure"},
         {2, "D/dir/failure is the output folder's own path D/dir/failure"}},
        {"a manifest at DIR/out",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "m/out", "b.txt MQSTR\n");
             t.write(d / "m/b.txt", "body");
         },
         "run --plugin '" + PLUGIN + "' --max-size 100 --output D/m --manifest D/m/out",
         {2, "D/m/out is the output folder's own path D/m/out"},
         {2, "D/m/out is the output folder's own path D/m/out"}},
        // What --force replaces beside out/ and failure/ is no input either, by any spelling.
        {"an earlier run's report.html as input",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "a.txt", "a");
             const Outcome earlier =
                 t.run("run --plugin '" + PLUGIN + "' --mqmd-format MQSTR --output " +
                       t.quoted(d / "dir") + " --report " + t.quoted(d / "a.txt"));
             ASSERT_EQ(earlier.exitCode, 0) << earlier.err;
         },
         plain + "--output D/dir --report D/dir/./report.html",
         {2, "is the output folder's own path D/dir/report.html"},
         {2, "is the output folder's own path D/dir/report.html"}},
        {"an earlier run's marker as input",
         [](HostToolTest& t, const fs::path& d) { runEarlier(t, d); },
         plain + "--output D/dir D/dir/.ostrevel-host-run",
         {2, "is the output folder's own path D/dir/.ostrevel-host-run"},
         {2, "is the output folder's own path D/dir/.ostrevel-host-run"}},
        {"a file of the user's under the lock file's name",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             t.write(d / "dir/.ostrevel-host-lock", "the user's");
         },
         plain + "--output D/dir D/a.txt",
         {2, "D/dir/.ostrevel-host-lock is not a lock file of this tool"},
         {2, "D/dir/.ostrevel-host-lock is not a lock file of this tool"}},
        {"an input in an earlier run's out/, spelled through a symlink to DIR",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::create_directory_symlink("dir", d / "link");
         },
         plain + "--output D/dir D/link/out/a.txt",
         {2, "D/link/out/a.txt lies inside the output folder D/dir/out"},
         {2, "D/link/out/a.txt lies inside the output folder D/dir/out"}},
        {"DIR given through a symlink, itself an input's parent",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "dir/a.txt", "a");
             fs::create_directory_symlink("dir", d / "link");
         },
         plain + "--output D/link D/dir/a.txt",
         {2, notEmpty},
         {0, ""}},
        {"an earlier run's folders",
         [](HostToolTest& t, const fs::path& d) { runEarlier(t, d); },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {0, ""}},
        {"a folder at DIR/out that this tool did not make",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "dir/out/mine.txt", "the user's");
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "--force removes only what this tool wrote, unchanged since, and D/dir/out is not (a "
          "folder this tool did not make)"}},
        {"an earlier run's out/ replaced by a folder of the same name",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::rename(d / "dir/out", d / "moved");
             t.write(d / "dir/out/mine.txt", "the user's");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/mine.txt is not (a file this tool did not write)"}},
        {"an earlier run's out/ replaced by a folder of the user's with a file of the same name",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::remove_all(d / "dir/out");  // its inode number may be given to the next folder
             t.write(d / "dir/out/a.txt", "b");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/a.txt is not (changed since this tool wrote it)"}},
        {"an earlier run's output changed in place, its size kept",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::remove(d / "dir/out/a.txt");
             t.write(d / "dir/out/a.txt", "z");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/a.txt is not (changed since this tool wrote it)"}},
        {"a marker by hand, with the tool's first line, listing the user's file",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "dir/.ostrevel-host-run",
                     "ostrevel-host run outputs: --force removes only the files listed here, and "
                     "only unchanged\nfolder out\nfile out/notes.txt 5 0000000000000000\n");
             t.write(d / "dir/out/notes.txt", "notes");
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/notes.txt is not (changed since this tool wrote it)"}},
        {"a FIFO as the marker",
         [](HostToolTest& t, const fs::path& d) {
             fs::create_directories(d / "dir");
             ASSERT_EQ(mkfifo((d / "dir/.ostrevel-host-run").c_str(), 0600), 0);
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "D/dir/.ostrevel-host-run is not the record this tool writes: it is not a regular "
          "file"},
         true},
        {"the marker a symlink to a FIFO",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
             fs::remove(d / "dir/.ostrevel-host-run");
             fs::create_symlink("../fifo", d / "dir/.ostrevel-host-run");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "D/dir/.ostrevel-host-run is not the record this tool writes: it is not a regular "
          "file"},
         true},
        {"a FIFO inside an earlier run's out/",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             ASSERT_EQ(mkfifo((d / "dir/out/pipe").c_str(), 0600), 0);
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/pipe is not (a link or special file, which this tool never makes)"},
         true},
        {"DIR/out a dangling symlink",
         [](HostToolTest& t, const fs::path& d) {
             fs::create_directories(d / "dir");
             fs::create_directory_symlink("../nowhere", d / "dir/out");
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out is not (a link or special file, which this tool never makes)"},
         true},
        {"a staging folder a stopped run left, holding only its own files",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             // As a run killed before its commit leaves it: the journal and what it lists.
             fs::create_directories(d / "dir/.ostrevel-host-staging.abc123");
             fs::copy(d / "dir/out", d / "dir/.ostrevel-host-staging.abc123/out");
             fs::copy_file(d / "dir/.ostrevel-host-run",
                           d / "dir/.ostrevel-host-staging.abc123/.ostrevel-host-run");
         },
         plain + "--output D/dir D/a.txt",
         {2, "and remove .ostrevel-host-staging.abc123, which a run that did not finish left"},
         {0, ""}},
        {"a staging folder a stopped run left, holding a file of the user's",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::create_directories(d / "dir/.ostrevel-host-staging.abc123");
             fs::copy_file(d / "dir/.ostrevel-host-run",
                           d / "dir/.ostrevel-host-staging.abc123/.ostrevel-host-run");
             t.write(d / "dir/.ostrevel-host-staging.abc123/out/notes.txt", "mine");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "D/dir/.ostrevel-host-staging.abc123 was left by a run that did not finish, and "
          "D/dir/.ostrevel-host-staging.abc123/out/notes.txt in it is not what that run wrote "
          "(a file this tool did not write): remove it by hand"}},
        {"a staging folder a run stopped in its commit left, holding the earlier out/",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             // Its journal lists the earlier files where the commit set them aside.
             const fs::path stage = d / "dir/.ostrevel-host-staging.abc123";
             fs::create_directories(stage);
             fs::rename(d / "dir/out", stage / "earlier-out");
             std::istringstream marker(slurp(d / "dir/.ostrevel-host-run"));
             std::string journal;
             for (std::string line; std::getline(marker, line);) {
                 for (const char* kind : {"folder out", "file out"}) {
                     if (line.rfind(kind, 0) == 0) line.insert(line.find(' ') + 1, "earlier-");
                 }
                 journal += line + "\n";
             }
             t.write(stage / ".ostrevel-host-run", journal);
         },
         plain + "--output D/dir D/a.txt",
         {2,
          "put back D/dir/out, which a run stopped while it put its outputs in place had set "
          "aside in D/dir/.ostrevel-host-staging.abc123; output folder D/dir is not empty"},
         {0, ""}},
        {"a link named as a staging folder, to another run's folder",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d / "other");
             runEarlier(t, d);
             fs::create_directory_symlink("../other/dir", d / "dir/.ostrevel-host-staging.abc123");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "D/dir/.ostrevel-host-staging.abc123 is named as this tool's staging folders are, but "
          "is not a folder: move it away"},
         true},
        {"a marker this tool did not write",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "dir/.ostrevel-host-run", "out 1 2\n");
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2,
          "D/dir/.ostrevel-host-run is not the record this tool writes: its first line is not "
          "the tool's"}},
        // Wine shows such a link as the folder it leads to, and so does a share that follows
        // links: what the link leads to is never walked, nor removed.
        {"an earlier run's out/sub a symlink to a folder outside DIR with the same bytes",
         [](HostToolTest& t, const fs::path& d) { runEarlierWithSubLinkedTo(t, d, "outside"); },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {2, "D/dir/out/sub is not (a link"}},
        {"an earlier run's out/sub a symlink to the run's own input folder",
         [](HostToolTest& t, const fs::path& d) { runEarlierWithSubLinkedTo(t, d, "sub"); },
         plain + "--output D/dir D/a.txt D/sub/b.txt",
         {2, notEmpty},
         {2, "D/dir/out/sub is not (a link"}},
        // Windows keeps a read-only file from removal; the record vouches for it, so it goes
        // as `del /f` would take it.
        {"an earlier run's output made read-only",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             fs::permissions(d / "dir/out/a.txt", fs::perms::all, fs::perm_options::remove);
             fs::permissions(d / "dir/out/a.txt", fs::perms::owner_read, fs::perm_options::add);
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         {0, ""}},
        // A folder that tells names by case holds the user's OUT/ beside the tool's out/:
        // Windows would take one for the other, so it is refused up front, by name.
        {"the user's OUT/ beside the tool's out/",
         [](HostToolTest& t, const fs::path& d) {
             runEarlier(t, d);
             t.write(d / "dir/OUT/mine.txt", "the user's");
         },
         plain + "--output D/dir D/a.txt",
         TOOL_ON_WINDOWS ? Result{2, "D/dir/OUT would be taken for the tool's out"}
                         : Result{2, notEmpty},
         TOOL_ON_WINDOWS ? Result{2, "D/dir/OUT would be taken for the tool's out"}
                         : Result{0, ""}},
        {"DIR/out a symlink to a folder",
         [](HostToolTest& t, const fs::path& d) {
             t.write(d / "elsewhere/keep.txt", "kept");
             fs::create_directories(d / "dir");
             fs::create_directory_symlink("../elsewhere", d / "dir/out");
             t.write(d / "a.txt", "a");
         },
         plain + "--output D/dir D/a.txt",
         {2, notEmpty},
         // Refused either way: as a link, or, where links to folders read as folders (wine),
         // as a folder the tool did not make.
         {2, "D/dir/out is not (a"}},
    };
    int number = 0;
    for (const Layout& layout : layouts) {
        if (layout.posixOnly && TOOL_ON_WINDOWS) continue;
        for (const bool force : {false, true}) {
            const fs::path d = dir / ("layout" + std::to_string(++number));
            layout.make(*this, d);
            std::string args = layout.args + (force ? " --force" : "");
            for (std::size_t at = args.find(" D/"); at != std::string::npos;
                 at = args.find(" D/", at + 1)) {
                args.replace(at + 1, 1, d.string());
            }
            const std::map<std::string, std::string> before = tree(d);
            const Outcome o = run(args);
            const Result& expected = force ? layout.with : layout.without;
            std::string message = expected.message;
            for (std::size_t at = message.find("D/"); at != std::string::npos;
                 at = message.find("D/", at + d.string().size())) {
                message.replace(at, 1, d.string());
            }
            const std::string what = std::string(layout.name) + (force ? ", --force" : "");
            EXPECT_EQ(o.exitCode, expected.exitCode) << what << "\n" << o.err;
            if (expected.exitCode == 2) {
                EXPECT_NE(o.err.find(message), std::string::npos) << what << "\n" << o.err;
                EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << o.err;
                EXPECT_EQ(o.out, "") << what << ": printed before its refusal";
                // A refusal changes nothing, but for what a stopped commit had set aside: put back.
                if (message.rfind("put back", 0) != 0) {
                    EXPECT_EQ(tree(d), before) << what << ": the folder changed";
                }
            } else {
                // Outputs in place and recorded; every input and the user's files as they were.
                const std::map<std::string, std::string> after = tree(d);
                for (const auto& [path, content] : before) {
                    // What a run that did not finish left is the tool's to remove.
                    if (path.find("out") == std::string::npos &&
                        path.find(".ostrevel-host-run") == std::string::npos &&
                        path.find(".ostrevel-host-staging") == std::string::npos) {
                        EXPECT_EQ(after.count(path), 1U) << what << ": " << path << " is gone";
                        if (after.count(path) == 1) {
                            EXPECT_EQ(after.at(path), content) << path;
                        }
                    }
                }
                const fs::path out = fs::exists(d / "dir/out") ? d / "dir/out" : d / "link/out";
                EXPECT_EQ(slurp(out / "a.txt"), "a") << what;
                EXPECT_NE(slurp(out.parent_path() / ".ostrevel-host-run").find("\nfile out/a.txt "),
                          std::string::npos)
                    << what;
                for (const auto& [path, content] : after) {
                    EXPECT_EQ(path.find(".ostrevel-host-staging"), std::string::npos) << what;
                }
            }
        }
    }
}

// One lock, which the tool honours on every system: a run on another system that reaches
// the folder (a share; here the test itself) holds the first byte of DIR/.ostrevel-host-lock,
// and the run is refused, naming the file. Once nobody holds it, the file left behind (a power
// cut) is taken over, and goes with the run.
TEST_F(HostToolTest, OneLockHeldOnEverySystemAndAStaleOneTakenOver) {
    write(dir / "a.txt", "a");
    fs::create_directories(dir / "od");
    const fs::path lock = dir / "od" / ".ostrevel-host-lock";
    const std::string args = "run --plugin '" + PLUGIN + "' --mqmd-format MQSTR --force --output " +
                             quoted(dir / "od") + " " + quoted(dir / "a.txt");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &range), 0);
    const Outcome held = run(args);
    EXPECT_EQ(held.exitCode, 2) << held.err;
    EXPECT_NE(held.err.find("is in use by another run of this tool, which holds its lock " +
                            lock.string()),
              std::string::npos)
        << held.err;
    EXPECT_FALSE(fs::exists(dir / "od" / "out")) << "a run went on beside the lock's holder";
    ::close(fd);  // the lock goes, the file stays: as a run stopped by a power cut leaves it
    ASSERT_TRUE(fs::exists(lock));
    const Outcome stale = run(args);
    EXPECT_EQ(stale.exitCode, 0) << stale.err;
    EXPECT_EQ(slurp(dir / "od" / "out" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(lock)) << "the lock file outlived the run that took it over";
}

// Paths as Windows reads them, in every role: a device's name in any form is refused, never
// opened (nor waited on); a name whose last blank or dot Windows would drop is refused; the
// verbatim form (\\?\) is kept whole as --output, as an input beside it and in a manifest; one
// folder spelled in two cases is one folder.
TEST_F(HostToolTest, WindowsPathsInEveryRole) {
    if (!TOOL_ON_WINDOWS) GTEST_SKIP() << "Windows paths";
    const auto verbatim = [](const fs::path& path) {
        std::string text = "\\\\?\\Z:" + path.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    };
    write(dir / "Data/a.txt", "a");
    write(dir / "Data/b.txt", "b");
    write(dir / "top.txt", "t");
    write(dir / "Data/A.txt", "A");
    write(dir / "v.manifest", verbatim(dir / "Data/a.txt") + " MQSTR\nData/b.txt MQSTR\n");
    const std::string plain = "run --plugin '" + PLUGIN + "' --mqmd-format MQSTR ";
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::string text;  // in standard error when refused; an output's path below D otherwise
    };
    const Case cases[] = {
        {"NUL: as an input", plain + "NUL:", 2, "NUL: is the name of a device on Windows"},
        {"COM1: as an unload file", "run --plugin '" + PLUGIN + "' --unload COM1:", 2,
         "COM1: is the name of a device on Windows"},
        {"CON: as a manifest beside --output",
         "run --plugin '" + PLUGIN + "' --output " + quoted(dir / "o0") + " --manifest CON:", 2,
         "CON: is the name of a device on Windows"},
        {"LPT1: as the plug-in", "run --plugin LPT1: " + quoted(dir / "top.txt"), 2,
         "cannot load plug-in LPT1:: LPT1: is the name of a device on Windows"},
        {"aux .txt beside --output", plain + "--output " + quoted(dir / "o1") + " 'aux .txt'", 2,
         "aux .txt is the name of a device on Windows"},
        {"a trailing blank in --output",
         plain + "--output " + quoted(dir / "od ") + " " + quoted(dir / "Data/a.txt"), 2,
         "od  ends in a blank or a dot, which Windows drops"},
        {"a verbatim --output and input",
         plain + "--output '" + verbatim(dir / "v1") + "' '" + verbatim(dir / "Data/a.txt") + "'",
         0, "v1/out/a.txt"},
        {"a verbatim --output and a manifest naming a verbatim path",
         "run --plugin '" + PLUGIN + "' --output '" + verbatim(dir / "v2") + "' --manifest '" +
             verbatim(dir / "v.manifest") + "'",
         0, "v2/out/b.txt"},
        {"one folder spelled in two cases",
         plain + "--output " + quoted(dir / "v3") + " " + quoted(dir / "Data/a.txt") + " " +
             quoted(dir / "data/b.txt") + " " + quoted(dir / "top.txt"),
         0, "v3/out/Data/b.txt"},
        // Two files in a folder that tells names by case: one output path on Windows.
        {"two names that differ in case alone",
         plain + "--output " + quoted(dir / "v4") + " " + quoted(dir / "Data/a.txt") + " " +
             quoted(dir / "Data/A.txt"),
         2, "two inputs would be written to the same output path a.txt: rename one"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.name << "\n" << o.err;
        if (c.exitCode == 2) {
            EXPECT_NE(o.err.find(c.text), std::string::npos) << c.name << "\n" << o.err;
            EXPECT_EQ(o.out, "") << c.name;
        } else {
            EXPECT_TRUE(fs::exists(dir / c.text)) << c.name << "\n" << o.out << o.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "od")) << "a folder was made for the refused od ";
}

// A run asked to stop (SIGINT, SIGTERM, SIGHUP) while it waits on an input unwinds like any
// failed run: its staging folder and the folders it made go, an earlier run's outputs stay,
// its last line says so, and it exits as a shell reports the signal.
TEST_F(HostToolTest, AStoppedRunLeavesTheFolderAsItWas) {
    if (TOOL_ON_WINDOWS) GTEST_SKIP() << "POSIX signals";
    const struct {
        const char* signal;
        int exitCode;
        bool earlier;  // over an earlier run's outputs, with --force
    } cases[] = {{"INT", 130, false}, {"TERM", 143, true}, {"HUP", 129, false}};
    int number = 0;
    for (const auto& c : cases) {
        const fs::path d = dir / ("stopped" + std::to_string(++number));
        if (c.earlier) runEarlier(*this, d);
        write(d / "a.txt", "a");
        ASSERT_EQ(mkfifo((d / "wait").c_str(), 0600), 0);  // opening it waits for a writer
        const std::map<std::string, std::string> before = tree(d);
        // The tool runs in the background until its staging folder is there; then the signal,
        // which `timeout` passes on once (and ends a tool that ignored it, in 20 s).
        const std::string script =
            "timeout --foreground -s KILL 20 " + TOOL_COMMAND + " run --plugin '" + PLUGIN +
            "' --mqmd-format MQSTR --output " + quoted(d / "dir") +
            (c.earlier ? " --force " : " ") + quoted(d / "a.txt") + " " + quoted(d / "wait") +
            " </dev/null >" + quoted(dir / "stdout") + " 2>" + quoted(dir / "stderr") +
            " & pid=$!; for i in $(seq 400); do ls -d " + quoted(d / "dir") +
            "/.ostrevel-host-staging.* >/dev/null 2>&1 && break; sleep 0.05; done; sleep 0.3; " +
            "kill -" + c.signal + " $pid; wait $pid; echo $? >" + quoted(dir / "code");
        ASSERT_EQ(std::system(script.c_str()), 0);
        const std::string err = slurp(dir / "stderr");
        EXPECT_EQ(slurp(dir / "code"), std::to_string(c.exitCode) + "\n") << c.signal << err;
        EXPECT_EQ(err, "ostrevel-host: interrupted; nothing was written: " + (d / "dir").string() +
                           " is as it was\n")
            << c.signal;
        fs::remove(d / "wait");
        std::map<std::string, std::string> after = tree(d);
        after.erase("wait");
        std::map<std::string, std::string> expected = before;
        expected.erase("wait");
        EXPECT_EQ(after, expected) << c.signal << ": the folder changed";
    }
}

// Inputs are told apart by the file, not by its spelling: a path through a symbolic link is
// named by where it leads, and the same file given twice is run twice with and without
// --output, its outputs told apart by their place in the batch.
TEST_F(HostToolTest, InputsAreToldApartByTheFileItself) {
    write(dir / "deep2/x.bin", "1");
    write(dir / "m/x.bin", "four");
    fs::create_directories(dir / "deep2/sub");
    fs::create_directory_symlink("../deep2/sub", dir / "m/far");
    const std::string toIms = node("ANY", "TOIMS") + " --mqmd-format MQIMSVS ";
    // Windows takes ".." by the name, before any link: there m/far/../x.bin is m/x.bin.
    if (!TOOL_ON_WINDOWS) {
        const Outcome spelled = run(toIms + "--output " + quoted(dir / "o6") + " " +
                                    quoted(dir / "m/far/../x.bin") + " " + quoted(dir / "m/x.bin"));
        ASSERT_EQ(spelled.exitCode, 0) << spelled.err;
        EXPECT_EQ(slurp(dir / "o6/out/deep2/x.bin").substr(4), "1");
        EXPECT_EQ(slurp(dir / "o6/out/m/x.bin").substr(4), "four");
    }
    const std::string twice = quoted(dir / "m/x.bin") + " " + quoted(dir / "m/x.bin");
    const Outcome plain = run(toIms + "--json " + twice);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    const Outcome written = run(toIms + "--output " + quoted(dir / "o9") + " " + twice);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(slurp(dir / "o9/out/x.bin").substr(4), "four");
    EXPECT_EQ(slurp(dir / "o9/out/x.bin#2").substr(4), "four");
}

// Names with control characters or bytes that are not UTF-8: the table keeps one line per
// message, the JSON stays valid and keeps the exact bytes; "--" ends the options.
TEST_F(HostToolTest, AnyFileNameIsShownSafely) {
    if (TOOL_ON_WINDOWS) {
        GTEST_SKIP() << "Windows names are UTF-16 text without control characters or '\\'";
    }
    const std::string invalid = std::string("name-\xFF\xFE.bin");
    write(dir / invalid, "x");
    write(dir / "line\nbreak.bin", "y");
    write(dir / "--json", "z");
    const std::string args = node("ANY", "TOIMS") + " --mqmd-format MQSTR ";
    const Outcome json = run(args + "--json " + quoted(dir / invalid));
    EXPECT_EQ(json.out.find('\xFF'), std::string::npos);
    EXPECT_NE(json.out.find("name-\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"inputHex\":\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("6e616d652dfffe2e62696e\""), std::string::npos) << json.out;
    const Outcome table = run(args + quoted(dir / "line\nbreak.bin") + " " + quoted(dir / invalid));
    EXPECT_NE(table.out.find("line\\nbreak.bin\""), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("name-\\xFF\\xFE.bin\""), std::string::npos) << table.out;
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5) << table.out;
    // C1 controls, line separators and bidirectional overrides are escaped too; the table's
    // columns line up by display width, and the output column is escaped as the input is.
    const std::string tricky[] = {"c1-\xC2\x85.bin", "ls-\xE2\x80\xA8.bin", "rlo-\xE2\x80\xAE.bin",
                                  "wide-\xE6\xBC\xA2\xE5\xAD\x97.bin"};
    std::string manifest;  // names as written in the manifest: short enough to align
    for (const std::string& name : tricky) {
        write(dir / "t" / name, "t");
        manifest += name + " MQSTR\n";
    }
    write(dir / "t" / "names.manifest", manifest);
    const Outcome escaped = run(node("ANY", "TOIMS") + " --output " + quoted(dir / "o") +
                                " --manifest " + quoted(dir / "t" / "names.manifest"));
    EXPECT_NE(escaped.out.find("c1-\\u{0085}.bin\""), std::string::npos) << escaped.out;
    EXPECT_NE(escaped.out.find("ls-\\u{2028}.bin\""), std::string::npos) << escaped.out;
    EXPECT_NE(escaped.out.find("rlo-\\u{202E}.bin\""), std::string::npos) << escaped.out;
    EXPECT_NE(escaped.out.find("/out/rlo-\\u{202E}.bin\""), std::string::npos) << escaped.out;
    EXPECT_EQ(escaped.out.find("\xE2\x80\xAE"), std::string::npos) << escaped.out;
    // The route column starts at the same display column on every row.
    const std::size_t wideRow = escaped.out.find("wide-");
    const std::size_t wideRoute = escaped.out.find("unchanged", wideRow);
    const std::size_t plainRow = escaped.out.rfind('\n', escaped.out.find("c1-")) + 1;
    const std::size_t plainRoute = escaped.out.find("unchanged", plainRow);
    const std::size_t wideRowStart = escaped.out.rfind('\n', wideRow) + 1;
    // Two CJK characters: 6 bytes, 4 columns.
    EXPECT_EQ(wideRoute - wideRowStart - 2, plainRoute - plainRow) << escaped.out;
    // JSON escapes backslashes, and gives an output path that is not UTF-8 exactly; UTF-8
    // forms of surrogates are not UTF-8.
    write(dir / "back\\slash.bin", "b");
    write(dir / "surrogate-\xED\xA0\x80.bin", "s");
    const Outcome json2 =
        run(args + "--json --output " + quoted(dir / "o2") + " " + quoted(dir / "back\\slash.bin") +
            " " + quoted(dir / invalid) + " " + quoted(dir / "surrogate-\xED\xA0\x80.bin"));
    EXPECT_NE(json2.out.find("back\\\\slash.bin\""), std::string::npos) << json2.out;
    EXPECT_NE(json2.out.find("\"outputHex\":\""), std::string::npos) << json2.out;
    EXPECT_NE(json2.out.find("2f6f75742f6e616d652dfffe2e62696e\""), std::string::npos) << json2.out;
    EXPECT_NE(json2.out.find("2deda0802e62696e\""), std::string::npos) << json2.out;
    // inspect names its file safely too.
    write(dir / "in\nspect.bin", std::string("\x00\x05\x00\x00Z", 5));
    const Outcome inspected = run("inspect " + quoted(dir / "in\nspect.bin"));
    EXPECT_NE(inspected.out.find("in\\nspect.bin\": 5 bytes\n"), std::string::npos)
        << inspected.out;
    const Outcome dashes = run(args + "-- " + quoted(dir / "--json"));
    EXPECT_EQ(dashes.exitCode, 0) << dashes.err;
    EXPECT_EQ(dashes.out, "z");
}

// A --output folder on a filesystem that fills up: the file that could not be written is
// reported, exit code 2, and no row claims it.
TEST_F(HostToolTest, AFullFilesystemIsReported) {
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (std::system(
            ("mount -t tmpfs -o size=12k tmpfs " + quoted(small) + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "this machine does not let the test mount a small filesystem";
    }
    std::string manifest;
    for (int i = 0; i < 8; ++i) {
        write(dir / ("m" + std::to_string(i) + ".bin"), std::string(3000, 'a'));
        manifest += "m" + std::to_string(i) + ".bin MQSTR\n";
    }
    write(dir / "batch.manifest", manifest);
    const Outcome o = run(node("ANY", "TOIMS") + " --manifest " + quoted(dir / "batch.manifest") +
                          " --output " + quoted(small / "result"));
    // The same with unload files: the rows printed before the disk filled name outputs that
    // the last line says were not kept.
    std::string unload;
    for (int i = 0; i < 8; ++i) {
        unload += "A ENC 546\nA CCS 819\nA FMT MQSTR\nX " + std::string(4000, 'A') + "\n";
    }
    write(dir / "big.unload", unload);
    const Outcome u = run("run --plugin " + quoted(PLUGIN) + " --unload --output " +
                          quoted(small / "u") + " " + quoted(dir / "big.unload"));
    // An earlier run's outputs outlive a --force run that fills the disk: they are replaced
    // only once the new ones are whole.
    write(dir / "s1.txt", "small");
    write(dir / "big.txt", std::string(30000, 'b'));
    const std::string plain = "run --plugin " + quoted(PLUGIN) + " --mqmd-format MQSTR --output " +
                              quoted(small / "keep") + " ";
    const Outcome earlier = run(plain + quoted(dir / "s1.txt"));
    const Outcome forced = run(plain + "--force " + quoted(dir / "big.txt"));
    const std::string kept = slurp(small / "keep/out/s1.txt");
    const bool bigLeft = fs::exists(small / "keep/out/big.txt");
    fs::remove_all(small / "keep");
    const bool resultLeft = fs::exists(small / "result") || fs::exists(small / "u");
    EXPECT_EQ(std::system(("umount " + quoted(small)).c_str()), 0);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("cannot write " + (small / "result/out/").string()), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("No space left on device; nothing was written: " +
                         (small / "result").string() + " is as it was"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.out.find("m7.bin"), std::string::npos) << o.out;
    EXPECT_EQ(u.exitCode, 2) << u.err;
    EXPECT_NE(u.out.find((small / "u/out/big.unload").string()), std::string::npos) << u.out;
    EXPECT_NE(u.err.find("nothing was written: " + (small / "u").string() + " is as it was"),
              std::string::npos)
        << u.err;
    EXPECT_FALSE(resultLeft) << "a failed run left its output folder behind";
    EXPECT_EQ(earlier.exitCode, 0) << earlier.err;
    EXPECT_EQ(forced.exitCode, 2) << forced.err;
    EXPECT_NE(forced.err.find("nothing was written"), std::string::npos) << forced.err;
    EXPECT_EQ(kept, "small");
    EXPECT_FALSE(bigLeft);
}

// Failures of the machine's resources are named for what they are. A conversion that finds no
// memory for its work buffer is an ordinary route to failure, not a disagreement; a file
// whose close fails is reported, removed, and claimed by no row.
TEST_F(HostToolTest, ResourceFailuresAreNamedForWhatTheyAre) {
    if (OSTREVEL_SANITIZED || !std::string(OSTREVEL_EMULATOR).empty()) {
        GTEST_SKIP() << "needs the tool's own memory layout and loader (no sanitizer, no emulator)";
    }
    const std::string order = quoted(fs::path(SAMPLES) / "order.txt");
    const std::string limited =
        "(ulimit -v 600000; " + TOOL_COMMAND + " run --plugin " + quoted(PLUGIN) +
        " --direction TOIMS --max-size 2147483647 --mqmd-format MQIMSVS "
        "--json " +
        order + " >" + quoted(dir / "stdout") + " 2>" + quoted(dir / "stderr") + ")";
    const int status = std::system(limited.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    const std::string out = slurp(dir / "stdout");
    EXPECT_NE(out.find("\"terminal\":\"failure\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"code\":\"no-memory\",\"text\":\"no memory for a work buffer of "
                       "2147483651 bytes\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"agrees\":true"), std::string::npos) << out;
    EXPECT_EQ(slurp(dir / "stderr").find("DISAGREEMENT"), std::string::npos);

    write(dir / "in" / "a.txt", "a");
    write(dir / "in" / "b.txt", "b");
    const std::string failingClose =
        "OSTREVEL_FAIL_CLOSE_SUFFIX=/out/b.txt LD_PRELOAD=" + quoted(OSTREVEL_FAILING_CLOSE_SHIM) +
        " " + TOOL_COMMAND + " run --plugin " + quoted(PLUGIN) + " --mqmd-format MQSTR --output " +
        quoted(dir / "o") + " " + quoted(dir / "in" / "a.txt") + " " +
        quoted(dir / "in" / "b.txt") + " >" + quoted(dir / "stdout") + " 2>" +
        quoted(dir / "stderr") + " </dev/null";
    const int closed = std::system(failingClose.c_str());
    EXPECT_EQ(WIFEXITED(closed) ? WEXITSTATUS(closed) : -1, 2);
    EXPECT_NE(slurp(dir / "stderr")
                  .find("cannot write " + (dir / "o/out/b.txt").string() + ": Input/output error"),
              std::string::npos)
        << slurp(dir / "stderr");
    EXPECT_NE(slurp(dir / "stderr")
                  .find("; nothing was written: " + (dir / "o").string() + " is as it was"),
              std::string::npos)
        << slurp(dir / "stderr");
    EXPECT_FALSE(fs::exists(dir / "o/out/b.txt"));
    EXPECT_FALSE(fs::exists(dir / "o")) << "a failed run left its output folder behind";
    EXPECT_EQ(slurp(dir / "stdout").find("b.txt"), std::string::npos) << slurp(dir / "stdout");
}

// --report's page is an output like the others: committed with out/ and failure/ and listed in
// the marker, replaced by a later --force run, and gone with everything else when the run
// fails or is stopped while the page is still being written.
TEST_F(HostToolTest, AReportPageIsKeptWithTheOutputsOrNotAtAll) {
    const fs::path d = dir / "result";
    const std::string replay = "run --plugin " + quoted(PLUGIN) +
                               " --unload --direction FROMIMS --max-size 32767 --output " +
                               quoted(d) + " " + quoted(fs::path(SAMPLES) / "ims-replies.unload");
    const Outcome made = run(replay + " --report");
    // The sample's MQIIH is in CCSID 500, which an emulator's C library may lack.
    if (made.err.find("a code page this system does not know") != std::string::npos &&
        !std::string(OSTREVEL_EMULATOR).empty()) {
        GTEST_SKIP() << "this system's iconv has no CCSID 500";
    }
    EXPECT_EQ(made.exitCode, 1) << made.err;
    const std::string page = slurp(d / "report.html");
    // The first reply's map: its input's two segments, at 0 and 23.
    EXPECT_NE(page.find("\"map\":{\"of\":\"input\",\"bytes\":43,\"segments\":[[0,23,"),
              std::string::npos);
    EXPECT_NE(page.find("<script type=\"application/json\" id=\"message-data\">"),
              std::string::npos);
    EXPECT_NE(page.find("\"input\":\"" + (fs::path(SAMPLES) / "ims-replies.unload#4").string()),
              std::string::npos);
    EXPECT_NE(slurp(d / ".ostrevel-host-run")
                  .find("\nfile report.html " + std::to_string(page.size()) + " "),
              std::string::npos);
    // Replaced by a --force run without a page: the earlier run's page goes with its outputs.
    EXPECT_EQ(run(replay + " --force").exitCode, 1);
    EXPECT_FALSE(fs::exists(d / "report.html"));
    // A run that fails part way (its second input over --max-input-size) leaves no page.
    write(dir / "a.txt", "a");
    write(dir / "big.txt", std::string(2000, 'b'));
    const Outcome failed =
        run("run --plugin " + quoted(PLUGIN) + " --mqmd-format MQSTR --max-input-size 1000 " +
            "--output " + quoted(dir / "failed") + " --report " + quoted(dir / "a.txt") + " " +
            quoted(dir / "big.txt"));
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.err.find("nothing was written"), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(dir / "failed")) << "a failed run left its page behind";
    if (TOOL_ON_WINDOWS) return;  // POSIX signals
    // Stopped while its page is open: a FIFO as the second input holds the run there.
    const fs::path stopped = dir / "stopped";
    ASSERT_EQ(mkfifo((dir / "wait").c_str(), 0600), 0);
    const std::string script =
        "timeout --foreground -s KILL 20 " + TOOL_COMMAND + " run --plugin '" + PLUGIN +
        "' --mqmd-format MQSTR --output " + quoted(stopped) + " --report " + quoted(dir / "a.txt") +
        " " + quoted(dir / "wait") + " </dev/null >/dev/null 2>" + quoted(dir / "stderr") +
        " & pid=$!; for i in $(seq 400); do ls " + quoted(stopped) +
        "/.ostrevel-host-staging.*/report.html >/dev/null 2>&1 && break; sleep 0.05; done; " +
        "sleep 0.3; kill -INT $pid; wait $pid; echo $? >" + quoted(dir / "code");
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(slurp(dir / "code"), "130\n") << slurp(dir / "stderr");
    EXPECT_FALSE(fs::exists(stopped)) << "a stopped run left its page behind";
}

}  // namespace
