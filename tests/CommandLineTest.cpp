// CommandLineTest.cpp - ostrevel-host's command line parsed in-process: each good option set
// with what it parses to, each bad one with its one-line error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "common/ExitCodes.h"

namespace {

using host::CommandLine;
using host::EXIT_CODE_TABLE;
using host::ExitCodeMeaning;
using host::HostError;
using host::inspectExitCode;
using host::parseCommandLine;
using host::runExitCode;

// A parsed command line in a few words, for comparing with a table.
std::string describe(const CommandLine& line) {
    // The description starts with the command name; for "--version" that name is all there is,
    // which is why the table expects just "--version".
    std::string text = line.command;
    // Only the parsed command's own options are read. For run, the parts are always written in
    // this fixed order (attributes, formats, paths, flags, numbers, files), so each table string
    // must follow it, whatever order the options were given in.
    if (line.command == "run") {
        const host::RunOptions& o = line.run;
        // Attributes are written in the order they are stored. The "Attributes keep the order
        // given" case therefore passes only if the parser keeps insertion order, e.g. MSGTYPES=ANY
        // DEBUG=x=y MAXMSGDATASIZE=-5. Each value keeps everything after its first '=', as
        // DEBUG=x=y shows.
        for (const auto& [name, value] : o.attributes) text += " " + name + "=" + value;
        // An optional path or format shows only when present, so a missing --mqmd-format leaves no
        // "mqmd=" at all, while an empty one would show as "mqmd=".
        if (o.mqmdFormat) text += " mqmd=" + *o.mqmdFormat;
        if (o.iihFormat) text += " iih=" + *o.iihFormat;
        if (o.manifest) text += " manifest=" + *o.manifest;
        if (o.output) text += " output=" + *o.output;
        if (o.plugin) text += " plugin=" + *o.plugin;
        // A flag shows by name only when it is set; an unset flag adds nothing.
        if (o.force) text += " force";
        if (o.report) text += " report";
        if (o.json) text += " json";
        if (o.unload) text += " unload";
        // jobs and max-input are written even at their defaults, so every run row states them:
        // jobs=1 and max-input=104857600 unless given.
        text += " jobs=" + std::to_string(o.jobs) + " max-input=" + std::to_string(o.maxInput);
        // Each file is bracketed so that a name such as "--json" or "--", taken as a FILE after
        // "--", stands out as its own entry.
        for (const std::string& file : o.files) text += " [" + file + "]";
    } else if (line.command == "inspect") {
        const host::InspectOptions& o = line.inspect;
        // The single inspect FILE is always written, bracketed like run's files, after the flags
        // that are set and the size limit.
        text += std::string(o.fullHex ? " hex" : "") + (o.unload ? " unload" : "") +
                " max-input=" + std::to_string(o.maxInput) + " [" + o.file + "]";
    } else if (line.command == "help") {
        // Help is told apart by where it goes: stderr only for an empty argument list, and stdout
        // when it is asked for by "help", "--help" or "run --help".
        text += line.helpIsError ? " to stderr" : " to stdout";
    }
    // Any other command, such as "--version", is described by its name alone.
    return text;
}

// The default --max-input-size as text: 104857600 bytes is 100 × 1048576, the value the help calls
// MQ's largest message.
constexpr char DEFAULT_INPUT[] = "104857600";

// Each case is an argument list, without the program name, paired with the describe() string it
// must parse to.
TEST(CommandLine, GoodOptionSets) {
    struct Case {
        std::vector<std::string> args;
        std::string parsed;
    };
    // The default is spliced into most expected strings, so changing the default means changing
    // only DEFAULT_INPUT.
    const std::string d = DEFAULT_INPUT;
    const Case cases[] = {
        {{"run", "--mqmd-format", "MQIMSVS", "a.bin"},
         "run mqmd=MQIMSVS jobs=1 max-input=" + d + " [a.bin]"},
        // Attributes keep the order given, --set among them.
        {{"run", "--msgtypes", "ANY", "--set", "DEBUG=x=y", "--max-size", "-5", "--direction",
          "TOIMS", "--set", "OTHER=7", "--mqmd-format", "F", "-"},
         "run MSGTYPES=ANY DEBUG=x=y MAXMSGDATASIZE=-5 DIRECTION=TOIMS OTHER=7 mqmd=F "
         "jobs=1 max-input=" +
             d + " [-]"},
        // --max-size is signed: its "-0" is the node's to read, as any other.
        {{"run", "--mqmd-format", "F", "--max-size", "-0", "f"},
         "run MAXMSGDATASIZE=-0 mqmd=F jobs=1 max-input=" + d + " [f]"},
        {{"run", "--manifest", "m.txt", "--output", "o", "--force", "--json", "--jobs", "256",
          "--max-input-size", "0"},
         "run manifest=m.txt output=o force json jobs=256 max-input=0"},
        {{"run", "--unload", "--report", "--output", "o", "x.unload"},
         "run output=o report unload jobs=1 max-input=" + d + " [x.unload]"},
        {{"run", "--mqmd-format", "F", "--max-size", "-2147483648", "f"},
         "run MAXMSGDATASIZE=-2147483648 mqmd=F jobs=1 max-input=" + d + " [f]"},
        {{"run", "--unload", "--max-input-size", "2147483647", "x.unload", "y.unload"},
         "run unload jobs=1 max-input=2147483647 [x.unload] [y.unload]"},
        // Without --output an unload is read once, so standard input will do.
        {{"run", "--unload", "-"}, "run unload jobs=1 max-input=" + d + " [-]"},
        // "--" ends the options wherever it stands: a later "--json", or "--", is a FILE.
        {{"run", "--mqmd-format", "MQSTR", "--", "--json", "-x"},
         "run mqmd=MQSTR jobs=1 max-input=" + d + " [--json] [-x]"},
        {{"run", "--mqmd-format", "MQSTR", "a.txt", "--", "b.txt", "--", "--json"},
         "run mqmd=MQSTR jobs=1 max-input=" + d + " [a.txt] [b.txt] [--] [--json]"},
        {{"run", "a.txt", "--mqmd-format", "MQSTR", "--"},
         "run mqmd=MQSTR jobs=1 max-input=" + d + " [a.txt]"},
        {{"inspect", "--", "--hex"}, "inspect max-input=" + d + " [--hex]"},
        {{"run", "--mqmd-format", "MQIMS", "--iih-format", "MQIMSVS", "--plugin", "p.so", "f"},
         "run mqmd=MQIMS iih=MQIMSVS plugin=p.so jobs=1 max-input=" + d + " [f]"},
        // Numbers are decimal, whatever their leading zeros: never octal or hex.
        {{"run", "--mqmd-format", "F", "--jobs", "08", "--max-input-size", "010", "--max-size",
          "010", "f"},
         "run MAXMSGDATASIZE=010 mqmd=F jobs=8 max-input=10 [f]"},
        {{"run", "--mqmd-format=F", "--jobs=1", "f"}, "run mqmd=F jobs=1 max-input=" + d + " [f]"},
        {{"inspect", "f.bin"}, "inspect max-input=" + d + " [f.bin]"},
        {{"inspect", "--hex", "--unload", "--max-input-size", "10", "--", "-"},
         "inspect hex unload max-input=10 [-]"},
        {{"--version"}, "--version"},
        {{"help"}, "help to stdout"},
        {{"--help"}, "help to stdout"},
        {{"run", "--help"}, "help to stdout"},
        {{}, "help to stderr"},
    };
    // Every case runs even after one fails, because failures are recorded rather than thrown on.
    for (const Case& c : cases) {
        std::string joined;
        // The arguments are joined with trailing spaces only to label a failure, e.g.
        // {"run","--","x"} gives "run -- x ".
        for (const std::string& a : c.args) joined += a + " ";
        try {
            // A HostError thrown here is caught below and reported with its message, so one bad
            // case does not stop the rest.
            const CommandLine line = parseCommandLine(c.args);
            EXPECT_EQ(describe(line), c.parsed) << joined;
            // Every accepted line carries something to execute, including help and --version, not
            // only run and inspect.
            EXPECT_NE(line.execute, nullptr) << joined;
        } catch (const HostError& error) {
            ADD_FAILURE() << joined << ": " << error.what();
        }
    }
}

// Each case must throw a HostError whose whole message equals the text given. Errors found once a
// command is known start with "run: " or "inspect: "; those found before one, such as an unknown
// command or "--version=x", have no prefix.
TEST(CommandLine, BadOptionSetsSayWhatIsWrongInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"frobnicate"}, "unknown command frobnicate (run, inspect or help)"},
        {{"run", "--mqmd-format", "F", "--bogus", "a"},
         "run: unknown option --bogus (see ostrevel-host run --help)"},
        {{"inspect", "--bogus", "a"},
         "inspect: unknown option --bogus (see ostrevel-host inspect --help)"},
        {{"run", "--mqmd-format"}, "run: --mqmd-format needs a value"},
        {{"run", "a.bin"},
         "run: give the messages' --mqmd-format (for example MQIMSVS), or a --manifest"},
        {{"run", "--mqmd-format", "F", "--jobs", "0", "a"},
         "run: --jobs needs a number from 1 to 256, not '0'"},
        {{"run", "--mqmd-format", "F", "--jobs", "257", "a"},
         "run: --jobs needs a number from 1 to 256, not '257'"},
        {{"run", "--mqmd-format", "F", "--jobs", "2x", "a"},
         "run: --jobs needs a number from 1 to 256, not '2x'"},
        {{"run", "--mqmd-format", "F", "--max-input-size", "-1", "a"},
         "run: --max-input-size needs a number of bytes from 0 to 2147483647, not '-1'"},
        // A count takes no sign, "-0" no more than "+1" or "-1".
        {{"run", "--mqmd-format", "F", "--max-input-size", "-0", "a"},
         "run: --max-input-size needs a number of bytes from 0 to 2147483647, not '-0'"},
        {{"inspect", "--max-input-size", "-00", "a"},
         "inspect: --max-input-size needs a number of bytes from 0 to 2147483647, not '-00'"},
        {{"run", "--mqmd-format", "F", "--max-input-size", "+0", "a"},
         "run: --max-input-size needs a number of bytes from 0 to 2147483647, not '+0'"},
        {{"run", "--mqmd-format", "F", "--max-input-size", "2147483648", "a"},
         "run: --max-input-size needs a number of bytes from 0 to 2147483647, not '2147483648'"},
        {{"run", "--mqmd-format", "F", "--max-size", "12abc", "a"},
         "run: --max-size needs a whole number of bytes, not '12abc'"},
        {{"run", "--mqmd-format", "F", "--max-size", "0x10", "a"},
         "run: --max-size needs a whole number of bytes, not '0x10'"},
        {{"run", "--mqmd-format", "F", "--jobs", "0x10", "a"},
         "run: --jobs needs a number from 1 to 256, not '0x10'"},
        {{"run", "--mqmd-format", "F", "--jobs", " 1", "a"},
         "run: --jobs needs a number from 1 to 256, not ' 1'"},
        {{"run", "--mqmd-format", "F", "--jobs", "+1", "a"},
         "run: --jobs needs a number from 1 to 256, not '+1'"},
        {{"run", "--mqmd-format", "F", "--max-size", "-2147483649", "a"},
         "run: --max-size needs a whole number of bytes, not '-2147483649'"},
        {{"run", "--mqmd-format", "F", "--max-size", "2147483648", "a"},
         "run: --max-size needs a whole number of bytes, not '2147483648'"},
        {{"run", "--mqmd-format", "F", "--set", "=5", "a"},
         "run: --set needs NAME=VALUE, not '=5'"},
        {{"run", "--mqmd-format", "F", "--set", "NAME", "a"},
         "run: --set needs NAME=VALUE, not 'NAME'"},
        {{"run", "--mqmd-format", "F", "--plugin", "", "a"},
         "run: --plugin needs the path of a plug-in, not ''"},
        {{"run", "--mqmd-format", "F", "--output", "", "a"},
         "run: --output needs a folder, not ''"},
        {{"run", "--manifest", "m", "a"}, "run: give either FILEs or --manifest, not both"},
        // Where something else gives each message its Formats, an option that would too is
        // refused by name.
        {{"run", "--manifest", "m", "--mqmd-format", "F"},
         "run: --mqmd-format does not go with --manifest: the manifest gives each message's "
         "Formats"},
        {{"run", "--manifest", "m", "--iih-format", "F"},
         "run: --iih-format does not go with --manifest: the manifest gives each message's "
         "Formats"},
        {{"run", "--unload", "--mqmd-format", "F", "x"},
         "run: --mqmd-format does not go with --unload: each message's Formats come from its "
         "unload file"},
        {{"run", "--unload", "--iih-format", "F", "x"},
         "run: --iih-format does not go with --unload: each message's Formats come from its "
         "unload file"},
        {{"run", "--unload", "--manifest", "m"},
         "run: --manifest does not go with --unload: each message's Formats come from its "
         "unload file"},
        {{"run", "--unload"},
         "run: --unload needs the unload FILEs to replay (\"-\": standard input)"},
        {{"run", "--unload", "--output", "o", "x", "-"},
         "run: with --output, --unload reads each unload file twice (first to check it whole): "
         "name the files, not standard input"},
        {{"run", "--mqmd-format", "F", "-", "-"}, "run: standard input can be read only once"},
        {{"run", "--mqmd-format", "F", "--force", "a"}, "run: --force goes with --output"},
        {{"run", "--unload", "--report", "a"}, "run: --report goes with --output"},
        {{"inspect"}, "inspect: give the FILE to inspect"},
        {{"inspect", "a", "--", "b"}, "inspect: give one FILE, not also 'b'"},
        {{"inspect", "--", "a", "b"}, "inspect: give one FILE, not also 'b'"},
        // Only a command's options end at "--": an option's value cannot be it.
        {{"run", "--mqmd-format", "F", "--output", "--", "a"}, "run: --output needs a value"},
        // An attribute set twice, by any mix of its own option and --set, is refused by name:
        // the node would hold the last value only.
        {{"run", "--mqmd-format", "F", "--max-size", "100", "--set", "MAXMSGDATASIZE=5", "a"},
         "run: MAXMSGDATASIZE is set twice: by --max-size, then by --set"},
        {{"run", "--mqmd-format", "F", "--set", "DEBUG=1", "--set", "DEBUG=2", "a"},
         "run: DEBUG is set twice: by --set, then by --set"},
        {{"run", "--mqmd-format", "F", "--set", "DIRECTION=TOIMS", "--direction", "FROMIMS", "a"},
         "run: DIRECTION is set twice: by --set, then by --direction"},
        {{"run", "--mqmd-format", "F", "--set", "MSGTYPES=ANY", "--msgtypes=ANY", "a"},
         "run: MSGTYPES is set twice: by --set, then by --msgtypes"},
        {{"run", "--mqmd-format", "F", "--debug", "1", "--set", "DEBUG=1", "a"},
         "run: DEBUG is set twice: by --debug, then by --set"},
        // A flag takes no value, whatever the value: "--force=no" does not leave it out.
        {{"run", "--mqmd-format", "F", "--output", "o", "--report=x", "a"},
         "run: --report takes no value"},
        {{"run", "--mqmd-format", "F", "--output", "o", "--force=no", "a"},
         "run: --force takes no value"},
        {{"run", "--mqmd-format", "F", "--json=", "a"}, "run: --json takes no value"},
        {{"inspect", "--hex=1", "a"}, "inspect: --hex takes no value"},
        {{"--version=x"}, "--version takes no value"},
        {{"inspect", "--max-input-size", "x", "f"},
         "inspect: --max-input-size needs a number of bytes from 0 to 2147483647, not 'x'"},
    };
    // The message comparisons are exact, so any change in wording in the parser must be made in
    // this table too.
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        try {
            const CommandLine line = parseCommandLine(c.args);
            // A line that parses is a failure, and describe() shows what it was mistaken for.
            ADD_FAILURE() << joined << "was accepted as " << describe(line);
        } catch (const HostError& error) {
            // The whole message is compared, not a part of it, so each error stays one exact line.
            EXPECT_EQ(std::string(error.what()), c.error) << joined;
        }
    }
}

// Every option, given twice, is refused by name, the same for all and in either spelling;
// --set, which names its attribute, may be given again for another attribute. A flag
// (no value) is given twice as itself.
TEST(CommandLine, AnOptionGivenTwiceIsRefusedByName) {
    // An empty value marks a flag, which is written as the option alone.
    struct Case {
        std::string command;
        std::string option;
        std::string value;
    };
    // Each option is listed under the command it belongs to; --max-input-size appears under both,
    // so each command's own check is exercised.
    const Case cases[] = {
        {"run", "--msgtypes", "ANY"},
        {"run", "--direction", "TOIMS"},
        {"run", "--max-size", "7"},
        {"run", "--debug", "x"},
        {"run", "--plugin", "p.so"},
        {"run", "--mqmd-format", "F"},
        {"run", "--iih-format", "F"},
        {"run", "--manifest", "m"},
        {"run", "--max-input-size", "10"},
        {"run", "--output", "o"},
        {"run", "--jobs", "2"},
        {"inspect", "--max-input-size", "10"},
        {"run", "--force", ""},
        {"run", "--report", ""},
        {"run", "--json", ""},
        {"run", "--unload", ""},
        {"inspect", "--hex", ""},
        {"inspect", "--unload", ""},
    };
    // Each option is tried in two spellings: value as a separate argument, then with the second
    // occurrence as "--opt=value".
    for (const Case& c : cases) {
        for (const bool joined : {false, true}) {
            // A flag is not tried in the joined spelling, since "--force=" with anything is
            // refused as taking no value, a different error.
            if (joined && c.value.empty()) continue;
            std::vector<std::string> args{c.command};
            // The first occurrence is always the separate spelling and only the second may be
            // joined, so "--jobs 2 --jobs=2" also counts as given twice.
            for (int time = 0; time < 2; ++time) {
                if (joined && time == 1) {
                    args.push_back(c.option + "=" + c.value);
                } else {
                    args.push_back(c.option);
                    if (!c.value.empty()) args.push_back(c.value);
                }
            }
            // The trailing "f" supplies a FILE. Even so, e.g. "run --jobs 2 --jobs 2 f" lacks
            // --mqmd-format, yet the expected error is the repetition, so the repeat must be
            // reported before checks over the whole line.
            args.emplace_back("f");
            try {
                parseCommandLine(args);
                ADD_FAILURE() << c.option << " twice was accepted";
            } catch (const HostError& error) {
                // The message has the same form for every option, and for both spellings.
                EXPECT_EQ(std::string(error.what()),
                          c.command + ": " + c.option + " is given twice");
            }
        }
    }
    // --version given twice before any command is refused with no command prefix in the message.
    try {
        parseCommandLine({"--version", "--version"});
        ADD_FAILURE() << "--version twice was accepted";
    } catch (const HostError& error) {
        EXPECT_EQ(std::string(error.what()), "--version is given twice");
    }
    // --set may repeat when it names different attributes; DEBUG=1 then OTHER=2 parse in the order
    // given, unlike DEBUG set twice in the bad cases.
    const CommandLine line = parseCommandLine(
        {"run", "--mqmd-format", "F", "--set", "DEBUG=1", "--set", "OTHER=2", "f"});
    EXPECT_EQ(describe(line), "run DEBUG=1 OTHER=2 mqmd=F jobs=1 max-input=104857600 [f]");
}

#ifdef _WIN32
// On Windows a device's name anywhere in --output is refused by name before anything is
// made or opened, as it is for an input.
TEST(CommandLine, DeviceNamesAreRefusedForTheOutputFolderOnWindows) {
    // The device name is tried bare, as the last part after a backslash, with an extension, and as
    // a middle part after forward slashes. The lowercase "prn" and "com1" are refused too.
    for (const std::string folder : {"CON", "x\\NUL", "prn.d", "res/com1/x"}) {
        try {
            // --mqmd-format and a FILE are given, so the output folder is the only thing that can
            // be refused.
            parseCommandLine({"run", "--mqmd-format", "F", "--output", folder, "a"});
            ADD_FAILURE() << folder << " was accepted";
        } catch (const HostError& error) {
            // The message is checked in two pieces with find, so whatever the parser writes
            // between them is not fixed by this test.
            EXPECT_NE(std::string(error.what()).find("cannot use output folder " + folder + ": "),
                      std::string::npos)
                << error.what();
            // The second piece says the name is a device on Windows and asks for another --output.
            EXPECT_NE(std::string(error.what())
                          .find(" is the name of a device on Windows, not of a file: choose "
                                "another --output"),
                      std::string::npos)
                << error.what();
        }
    }
}
#endif

// The help states each bound and default from the constant that holds it, and lists
// --version among the program's options, from the command table.
TEST(CommandLine, TheHelpStatesTheBounds) {
    // Parsing --help returns the text in the line's help field, so the test reads it without
    // running anything.
    const std::string help = parseCommandLine({"--help"}).help;
    EXPECT_NE(help.find("--version"), std::string::npos) << help;
    // run's own help must say which of its options do not go with --unload.
    const std::string runHelp = parseCommandLine({"run", "--help"}).help;
    EXPECT_NE(runHelp.find("not with --unload"), std::string::npos) << runHelp;
    // The help's bounds and default must match the parser's: 1 to 256 and 0 to 2147483647 are the
    // ranges in the bad-case messages, and 104857600 is DEFAULT_INPUT.
    for (const std::string text :
         {"(1 to 256, default 1)", "(0 to 2147483647; default 104857600, MQ's largest message)",
          "MSGTYPES: ANY, IMSIIH or ALLIMS", "DIRECTION: TOIMS wraps bodies",
          "MAXMSGDATASIZE: the largest body", "--report"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

// The help's exit codes are the ones the commands end with: each code of the table is said
// in each command's help, and the codes are those a run and inspect return.
TEST(CommandLine, TheHelpSaysEachExitCodeOfTheTable) {
    // Both commands' helps are read once and searched for every row of the table.
    const std::string runHelp = parseCommandLine({"run", "--help"}).help;
    const std::string inspectHelp = parseCommandLine({"inspect", "--help"}).help;
    for (const ExitCodeMeaning& row : EXIT_CODE_TABLE) {
        // A code is followed by a space and that command's meaning, e.g. "0 " plus row.run, so a
        // code merely appearing in the help does not match.
        const std::string code = std::to_string(row.code) + " ";
        EXPECT_NE(runHelp.find(code + row.run), std::string::npos) << row.run;
        EXPECT_NE(inspectHelp.find(code + row.inspect), std::string::npos) << row.inspect;
    }
    // The three run results are tied to table rows, not literal numbers: (2,2,0) gives the first
    // row's code, (2,1,0) the second and (2,2,1) the third. Renumbering the table keeps this true.
    EXPECT_EQ(runExitCode(2, 2, 0), EXIT_CODE_TABLE[0].code);
    EXPECT_EQ(runExitCode(2, 1, 0), EXIT_CODE_TABLE[1].code);
    EXPECT_EQ(runExitCode(2, 2, 1), EXIT_CODE_TABLE[2].code);
    // inspectExitCode(true) gives the first row's code and false the second.
    EXPECT_EQ(inspectExitCode(true), EXIT_CODE_TABLE[0].code);
    EXPECT_EQ(inspectExitCode(false), EXIT_CODE_TABLE[1].code);
}

}  // namespace
