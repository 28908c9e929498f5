// CommandLine.cpp - the option table of every command, in CLI11 declarations that both parse
// and make the help, and the checks of what the options say together.
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <set>
#include <utility>

#include "BrokerSim.h"
#include "Classification.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "NodeNames.h"
#include "NumberText.h"
#include "StandardStreams.h"

namespace host {
namespace {

constexpr int MAX_JOBS = 256;
constexpr int MIN_JOBS = 1;

constexpr char DESCRIPTION[] =
    "Loads the Ostrevel plug-in as a message broker does, on a simulated broker, and shows "
    "offline where messages go and why.";

constexpr char RUN_DESCRIPTION[] =
    "Sends each FILE (\"-\" or none: standard input) through a node of the plug-in and prints "
    "one line per message: the input, the route it took, its sizes, where its output was "
    "written, the log entry, and the reason for the route. The reason comes from the node's "
    "own rules applied to the same attributes and message; the run checks that the plug-in "
    "took the route the reason implies and reports a DISAGREEMENT when it did not. A summary "
    "counts the messages by route and reason. Messages are read and sent a window at a time, "
    "so memory stays bounded whatever the batch.";

constexpr char RUN_FOOTER[] =
    "Without --output and --json, a single message's body goes to standard output and the "
    "report to standard error; not with --unload, whose messages go back out whole, as unload "
    "files, with --output only.\n\n"
    "An option that takes one value is refused when given twice; --set may be given for each "
    "attribute it sets.\n\n"
    "Exit status: 0 when every message reached \"out\", 1 when any went to \"failure\" or "
    "nowhere, 2 for a usage, input, output or loading error, or a disagreement between the "
    "plug-in and its rules. Every error is one line that names its file or stream.";

constexpr char INSPECT_DESCRIPTION[] =
    "Lists the IMS segments of a framed body (offset, LL, ZZ, data length, first bytes) and, "
    "for a body the node would refuse, the offset and the reason.";

constexpr char INSPECT_FOOTER[] =
    "Exit status: 0 for a valid body, 1 for an invalid one, 2 for an error.";

constexpr char VERSION_DESCRIPTION[] =
    "the version of this program and of the plug-in it would load";

// The command line being parsed, and the option values as CLI11 leaves them, before they are
// checked.
struct Parse {
    CommandLine line;
    std::optional<std::string> maxSize;
    std::optional<std::string> jobs;
    std::optional<std::string> maxInput;
    std::set<std::string> given;  // "command --option" for each option that takes one value
};

// Declares an option that takes one value, each time it is given calling `take` with it: a
// second time, the option is refused by name, the same for every such option.
template <typename Take>
CLI::Option* oneValue(CLI::App& command, Parse& parse, const std::string& flag,
                      const std::string& help, Take take) {
    const std::string name = command.get_name();
    return command
        .add_option_function<std::string>(
            flag,
            [&parse, name, flag, take](const std::string& value) {
                if (!parse.given.insert(name + " " + flag).second) {
                    throw HostError(name + ": " + flag + " is given twice");
                }
                take(value);
            },
            help)
        ->trigger_on_parse();  // called for each time given, so that twice is seen
}

// One value kept as given, for the checks after parsing.
CLI::Option* oneValue(CLI::App& command, Parse& parse, const std::string& flag,
                      std::optional<std::string>& target, const std::string& help) {
    return oneValue(command, parse, flag, help,
                    [&target](const std::string& value) { target = value; });
}

// Declares an option that sets a node attribute, named as the library names it, kept in
// command-line order among the others.
CLI::Option* attributeOption(CLI::App& command, Parse& parse, const std::string& flag,
                             const char16_t* attribute, const std::string& help,
                             std::optional<std::string>* lastValue = nullptr) {
    const std::string name = brokersim::narrow(attribute);
    RunOptions& options = parse.line.run;
    return oneValue(command, parse, flag, name + ": " + help,
                    [&options, name, lastValue](const std::string& value) {
                        options.attributes.emplace_back(name, value);
                        if (lastValue != nullptr) *lastValue = value;
                    });
}

// --max-input-size, the same for every command that reads a FILE: its bounds and default
// from the one constant each.
void maxInputOption(CLI::App& command, Parse& parse) {
    oneValue(command, parse, "--max-input-size", parse.maxInput,
             "refuse a FILE larger than N bytes (0 to " + std::to_string(MAX_INPUT_BYTES_LIMIT) +
                 "; default " + std::to_string(DEFAULT_MAX_INPUT_BYTES) + ", MQ's largest message)")
        ->type_name("N");
}

void declareRun(CLI::App& run, Parse& parse) {
    RunOptions& o = parse.line.run;
    run.description(RUN_DESCRIPTION);
    run.footer(RUN_FOOTER);
    run.positionals_at_end(false);

    attributeOption(run, parse, "--msgtypes", ostrevel::ATTRIBUTE_MSGTYPES,
                    std::string(ostrevel::MSGTYPES_ANY) + ", " + ostrevel::MSGTYPES_IMSIIH +
                        " or " + ostrevel::MSGTYPES_ALLIMS)
        ->type_name("VALUE");
    attributeOption(
        run, parse, "--direction", ostrevel::ATTRIBUTE_DIRECTION,
        std::string(ostrevel::DIRECTION_TOIMS) + " wraps bodies, anything else strips them")
        ->type_name("VALUE");
    attributeOption(run, parse, "--max-size", ostrevel::ATTRIBUTE_MAXMSGDATASIZE,
                    "the largest body the node converts (default 0)", &parse.maxSize)
        ->type_name("BYTES");
    attributeOption(run, parse, "--debug", ostrevel::ATTRIBUTE_DEBUG, "stored only")
        ->type_name("VALUE");
    run.add_option_function<std::string>(
           "--set",
           [&o](const std::string& assignment) {
               const std::size_t equals = assignment.find('=');
               if (equals == std::string::npos || equals == 0) {
                   throw HostError("run: --set needs NAME=VALUE, not '" + assignment + "'");
               }
               o.attributes.emplace_back(assignment.substr(0, equals),
                                         assignment.substr(equals + 1));
           },
           "any attribute by name (may be given again, for each attribute)")
        ->type_name("NAME=VALUE")
        ->trigger_on_parse();
    oneValue(run, parse, "--plugin", o.plugin,
             "the plug-in to load (default: $OSTREVEL_PLUGIN, else the one installed or "
             "built beside this program)")
        ->type_name("PATH");

    oneValue(run, parse, "--mqmd-format", o.mqmdFormat,
             "MQMD Format of every FILE (padded with blanks to 8 characters)")
        ->type_name("F")
        ->group("Message options");
    oneValue(run, parse, "--iih-format", o.iihFormat,
             "give every FILE an MQIIH header with this Format")
        ->type_name("F")
        ->group("Message options");
    oneValue(run, parse, "--manifest", o.manifest,
             "a batch with its own Formats, one message a line: BODY-FILE MQMD-FORMAT "
             "[MQIIH-FORMAT] ('#' starts a comment; paths are relative to the manifest; "
             "\"-\" is standard input, once; no --mqmd-format or --iih-format)")
        ->type_name("FILE")
        ->group("Message options");
    run.add_flag("--unload", o.unload,
                 "every FILE is a queue unload file (the load/unload utility's text format): "
                 "each message goes to the node with its MQMD Format and, for MQIMS, the MQIIH "
                 "read from its data; with --output, out/ and failure/ get unload files that "
                 "load back")
        ->group("Message options");
    maxInputOption(run, parse);
    run.get_option("--max-input-size")->group("Message options");

    oneValue(run, parse, "--output", o.output,
             "write what each terminal received to DIR/TERMINAL/PATH, PATH being the "
             "input's path below the inputs' common folder; DIR must be empty or new (with "
             "--force, it may hold an earlier run's); the outputs appear there only when "
             "every message is through, and a run that fails leaves DIR as it was")
        ->type_name("DIR")
        ->group("Output options");
    run.add_flag("--force", o.force,
                 "with --output: replace the DIR/out and DIR/failure of an earlier run of this "
                 "tool (only those: see DIR/.ostrevel-host-run)")
        ->group("Output options");
    run.add_flag("--json", o.json,
                 "one JSON object per line, always on standard output, instead of the table")
        ->group("Output options");
    oneValue(run, parse, "--jobs", parse.jobs,
             "evaluate on N threads at once (" + std::to_string(MIN_JOBS) + " to " +
                 std::to_string(MAX_JOBS) + ", default 1)")
        ->type_name("N")
        ->group("Output options");

    run.add_option("FILE", o.files,
                   "message bodies; \"--\" ends the options: every later argument is a FILE")
        ->type_name("");
}

// The value of --max-input-size.
std::size_t inputLimit(const std::string& command, const std::string& text) {
    const std::optional<long long> number =
        wholeNumber(text, 0, static_cast<long long>(MAX_INPUT_BYTES_LIMIT));
    if (!number) {
        throw HostError(command + ": --max-input-size needs a number of bytes from 0 to " +
                        std::to_string(MAX_INPUT_BYTES_LIMIT) + ", not '" + text + "'");
    }
    return static_cast<std::size_t>(*number);
}

// Checks `run`'s values and what its options say together.
// One check after another, each with its own message.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void checkRun(Parse& parse) {
    RunOptions& o = parse.line.run;
    const Parse& raw = parse;
    if (raw.maxSize && !wholeNumber(*raw.maxSize, INT32_MIN, INT32_MAX)) {
        throw HostError("run: --max-size needs a whole number of bytes, not '" + *raw.maxSize +
                        "'");
    }
    if (o.plugin && o.plugin->empty()) {
        throw HostError("run: --plugin needs the path of a plug-in, not ''");
    }
    if (o.output && o.output->empty()) {
        throw HostError("run: --output needs a folder, not ''");
    }
    if (raw.jobs) {
        const std::optional<long long> number = wholeNumber(*raw.jobs, MIN_JOBS, MAX_JOBS);
        if (!number) {
            throw HostError("run: --jobs needs a number from " + std::to_string(MIN_JOBS) + " to " +
                            std::to_string(MAX_JOBS) + ", not '" + *raw.jobs + "'");
        }
        o.jobs = static_cast<int>(*number);
    }
    if (raw.maxInput) o.maxInput = inputLimit("run", *raw.maxInput);
    if (o.manifest && !o.files.empty()) {
        throw HostError("run: give either FILEs or --manifest, not both");
    }
    if (o.unload && (o.manifest || o.mqmdFormat || o.iihFormat)) {
        throw HostError(
            "run: --unload takes each message's Formats from its unload file: no --manifest, "
            "--mqmd-format or --iih-format");
    }
    if (o.unload && o.files.empty()) {
        throw HostError("run: --unload needs the unload FILEs to replay (\"-\": standard input)");
    }
    if (o.unload && o.output && std::count(o.files.begin(), o.files.end(), STDIN_NAME) > 0) {
        throw HostError(
            "run: with --output, --unload reads each unload file twice (first to check it "
            "whole): name the files, not standard input");
    }
    if (o.manifest && (o.mqmdFormat || o.iihFormat)) {
        throw HostError(
            "run: --mqmd-format and --iih-format do not go with --manifest: the "
            "manifest gives each message's Formats");
    }
    if (!o.manifest && !o.mqmdFormat && !o.unload) {
        throw HostError(
            "run: give the messages' --mqmd-format (for example MQIMSVS), or a --manifest");
    }
    if (std::count(o.files.begin(), o.files.end(), STDIN_NAME) > 1) {
        throw HostError("run: standard input can be read only once");
    }
    if (o.force && !o.output) {
        throw HostError("run: --force goes with --output");
    }
}

void declareInspect(CLI::App& inspect, Parse& parse) {
    InspectOptions& o = parse.line.inspect;
    inspect.description(INSPECT_DESCRIPTION);
    inspect.footer(INSPECT_FOOTER);
    inspect.add_flag("--hex", o.fullHex, "show all the data of each segment in hexadecimal");
    inspect.add_flag("--unload", o.unload,
                     "FILE is a queue unload file: show each message's MQMD fields, its MQIIH "
                     "and the segments of its body");
    maxInputOption(inspect, parse);
    inspect.add_option("FILE", o.file, "the framed body (\"-\": standard input)")->type_name("");
}

void checkInspect(Parse& parse) {
    if (parse.line.inspect.file.empty()) {
        throw HostError("inspect: give the FILE to inspect");
    }
    if (parse.maxInput) parse.line.inspect.maxInput = inputLimit("inspect", *parse.maxInput);
}

int executeHelp(const CommandLine& line, const char* /*argv0*/) {
    writeTo(line.helpIsError ? stderr : stdout, line.help);
    return line.helpIsError ? EXIT_ERROR : EXIT_ALL_OUT;
}

// One command: its name, its summary in the help, how its options are declared and checked,
// and what carries it out. Parsing, help and dispatch all come from this table. A name that
// begins with "--" is a command given as an option of the program (it takes no options).
struct CommandRow {
    const char* name;
    const char* summary;
    void (*declare)(CLI::App& command, Parse& parse);
    void (*check)(Parse& parse);
    int (*execute)(const CommandLine& line, const char* argv0);
};

constexpr CommandRow COMMANDS[] = {
    {"run", "send messages through a node and say why each went where it went", declareRun,
     checkRun,
     [](const CommandLine& line, const char* argv0) { return runCommand(line.run, argv0); }},
    {"inspect", "list the IMS segments of a framed body", declareInspect, checkInspect,
     [](const CommandLine& line, const char*) { return inspectCommand(line.inspect); }},
    {"help", "show the help of every command", nullptr, nullptr, executeHelp},
    {"--version", VERSION_DESCRIPTION, nullptr, nullptr,
     [](const CommandLine&, const char* argv0) { return versionCommand(argv0); }},
};

bool isOptionRow(const CommandRow& row) {
    return row.name[0] == '-';
}

// "run, inspect or help": the commands by name, for errors.
std::string commandNames() {
    std::vector<std::string> named;
    for (const CommandRow& row : COMMANDS) {
        if (!isOptionRow(row)) named.emplace_back(row.name);
    }
    std::string names;
    for (std::size_t i = 0; i < named.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == named.size() ? " or " : ", ") + named[i];
    }
    return names;
}

// One line for what CLI11 refused, naming the command and the option.
std::string usageError(const CLI::App* command, const CLI::ParseError& error) {
    const std::string where = command != nullptr ? command->get_name() + ": " : "";
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && command != nullptr) {
        for (const std::string& extra : command->remaining()) {
            if (!extra.empty() && extra[0] == '-') {
                std::string text = where + "unknown option ";
                text += extra + " (see " + TOOL_NAME + " " + command->get_name() + " --help)";
                return text;
            }
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // CLI11 says "--option: 1 required TEXT missing".
        const std::string message = error.what();
        return where + message.substr(0, message.find(':')) + " needs a value";
    }
    return where + error.what();
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    Parse parse;
    CLI::App app(DESCRIPTION, TOOL_NAME);
    // Options are --name on every platform: on Windows too "/data/x.bin" is a file, not an
    // option (its commands inherit this).
    app.allow_windows_style_options(false);
    app.set_help_flag();  // help is its own command, so that it shows every command
    app.footer("Run `ostrevel-host COMMAND --help` for one command's options.");
    auto* help = app.add_flag("-h,--help", "show the help of every command");
    std::vector<std::pair<const CommandRow*, CLI::App*>> commands;
    std::vector<std::pair<const CommandRow*, CLI::Option*>> optionCommands;
    for (const CommandRow& row : COMMANDS) {
        if (isOptionRow(row)) {
            optionCommands.emplace_back(&row, app.add_flag(row.name, row.summary));
            continue;
        }
        CLI::App* command = app.add_subcommand(row.name, row.summary);
        if (row.declare != nullptr) {
            command->set_help_flag("-h,--help", "show this command's options");
            row.declare(*command, parse);
        }
        commands.emplace_back(&row, command);
    }
    app.require_subcommand(0, 1);

    // The command named first, if the first argument names one.
    const CommandRow* named = nullptr;
    CLI::App* namedApp = nullptr;
    for (const auto& [row, command] : commands) {
        if (!args.empty() && args[0] == row->name) {
            named = row;
            namedApp = command;
        }
    }
    if (!args.empty() && args[0].rfind('-', 0) != 0 && named == nullptr) {
        throw HostError("unknown command " + args[0] + " (" + commandNames() + ")");
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    CommandLine& line = parse.line;
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {  // a command's own --help
        line.command = "help";
        line.help = app.help();
        line.execute = executeHelp;
        return line;
    } catch (const CLI::ParseError& error) {
        throw HostError(
            usageError(named != nullptr && named->declare != nullptr ? namedApp : nullptr, error));
    }

    const CommandRow* asOption = nullptr;
    for (const auto& [row, option] : optionCommands) {
        if (*option) asOption = row;
    }
    if (*help || args.empty() || (named != nullptr && named->declare == nullptr)) {
        line.command = "help";
        line.help = app.help("", CLI::AppFormatMode::All);
        line.helpIsError = args.empty();  // no command at all is a usage error
        line.execute = executeHelp;
    } else if (asOption != nullptr) {
        line.command = asOption->name;
        line.execute = asOption->execute;
    } else if (named != nullptr) {
        line.command = named->name;
        named->check(parse);
        line.execute = named->execute;
    }
    return line;
}

}  // namespace host
