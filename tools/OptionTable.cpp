// OptionTable.cpp - the option table of every command, in CLI11 declarations that both parse
// and make the help; an option given twice, and an attribute set twice, are refused here, as
// they are parsed.
#include "OptionTable.h"

#include <CLI/CLI.hpp>

#include "BrokerSim.h"
#include "Classification.h"
#include "NodeNames.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"

namespace host {
namespace {

// Shown by CLI11 as the run command's description at the top of its help; it is set at 346.
constexpr char RUN_DESCRIPTION[] =
    "Sends each FILE (\"-\" or none: standard input) through a node of the plug-in and prints "
    "one line per message: the input, the route it took, its sizes, where its output was "
    "written, the log entry, and the reason for the route. The reason comes from the node's "
    "own rules applied to the same attributes and message; the run checks that the plug-in "
    "took the route the reason implies and reports a DISAGREEMENT when it did not. A summary "
    "counts the messages by route and reason. Messages are read and sent a window at a time, "
    "so memory stays bounded whatever the batch.";

// Its closing blank line lets the exit-status help that 347 appends begin a paragraph of its own.
constexpr char RUN_FOOTER[] =
    "Without --output and --json, a single message's body goes to standard output and the "
    "report to standard error; not with --unload, whose messages go back out whole, as unload "
    "files, with --output only.\n\n"
    "An option given twice is refused, and so is an attribute set twice by its own option "
    "and --set in any mix; --set may be given again, once for each attribute it sets. Signs "
    "are for --max-size only. \"--\" ends the options wherever it stands.\n\n";
// Starts with a space because it is appended straight after the exit-status help, in the same
// paragraph.
constexpr char ERRORS_NOTE[] = " Every error is one line that names its file or stream.";

// The inspect command's help description, set at 436.
constexpr char INSPECT_DESCRIPTION[] =
    "Lists the IMS segments of a framed body (offset, LL, ZZ, data length, first bytes) and, "
    "for a body the node would refuse, the offset and the reason.";

// Declares an option that takes one value, each time it is given calling `take` with it: a
// second time, the option is refused by name, the same for every such option.
template <typename Take>
CLI::Option* oneValue(CLI::App& command, OptionValues& parse, const std::string& flag,
                      const std::string& help, Take take) {
    // The command's name is copied so the lambda can build the key "run --jobs". The key counts
    // the same flag apart on each command, so "run --max-input-size" and "inspect
    // --max-input-size" never clash.
    const std::string name = command.get_name();
    return command
        .add_option_function<std::string>(
            flag,
            [&parse, name, flag, take](const std::string& value) {
                // insert's second member is false when the key is already in the set. That happens
                // the second time an option is given, which is only seen because the callback runs
                // once per occurrence.
                if (!parse.given.insert(name + " " + flag).second) {
                    throw givenTwice(name, flag);
                }
                // The value is handed on only after the duplicate check, so a refused second value
                // never replaces the first.
                take(value);
            },
            help)
        ->trigger_on_parse();  // called for each time given, so that twice is seen
}

// One value kept as given, for the checks after parsing.
CLI::Option* oneValue(CLI::App& command, OptionValues& parse, const std::string& flag,
                      std::optional<std::string>& target, const std::string& help) {
    // The value is captured by reference, so `target` must outlive parsing; every caller passes a
    // member of `parse` or of its `line`.
    return oneValue(command, parse, flag, help,
                    [&target](const std::string& value) { target = value; });
}

// Records that `setBy` sets `attribute` to `value`, in command-line order among the others.
// An attribute set twice, by any mix of its own option and --set, is refused by name: the
// node would hold only the last value, and the first would be lost without a word.
void setAttribute(OptionValues& parse, const std::string& attribute, const std::string& value,
                  const std::string& setBy) {
    // emplace leaves an existing entry as it is, so `earlier` names the first setter. For example,
    // --max-size and then --set with that same attribute name throws "... is set twice: by
    // --max-size, then by --set". Names are compared exactly as strings.
    const auto [earlier, isNew] = parse.attributeSetBy.emplace(attribute, setBy);
    if (!isNew) {
        throw HostError("run: " + quotedName(attribute) + " is set twice: by " + earlier->second +
                        ", then by " + setBy);
    }
    // Appended as each occurrence is parsed, so `attributes` keeps command-line order.
    parse.line.run.attributes.emplace_back(attribute, value);
}

// Declares an option that sets a node attribute, named as the library names it.
CLI::Option* attributeOption(CLI::App& command, OptionValues& parse, const std::string& flag,
                             const char16_t* attribute, const std::string& help,
                             std::optional<std::string>* lastValue = nullptr) {
    // The same string is the key in attributeSetBy, the start of the help text, and the name a
    // --set would have to use to collide with this option.
    const std::string name = brokersim::narrow(attribute);
    return oneValue(command, parse, flag, name + ": " + help,
                    [&parse, name, flag, lastValue](const std::string& value) {
                        setAttribute(parse, name, value, flag);
                        // Runs only after setAttribute has accepted the value. For --max-size this
                        // fills parse.maxSize, which checkRun tests as a whole number. A value
                        // given through --set leaves lastValue untouched.
                        if (lastValue != nullptr) *lastValue = value;
                    });
}

// --max-input-size, the same for every command that reads a FILE: its bounds and default
// from the one constant each.
void maxInputOption(CLI::App& command, OptionValues& parse) {
    // Kept as text in parse.maxInput; checkRun or checkInspect turns it into a number and checks
    // its range.
    oneValue(command, parse, "--max-input-size", parse.maxInput,
             "refuse a FILE larger than N bytes (0 to " + std::to_string(MAX_INPUT_BYTES_LIMIT) +
                 "; default " + std::to_string(DEFAULT_MAX_INPUT_BYTES) + ", MQ's largest message)")
        ->type_name("N");
}

}  // namespace

// An empty command drops the prefix. For example, ("run", "--jobs") gives "run: --jobs is given
// twice", and ("", "--x") gives "--x is given twice".
HostError givenTwice(const std::string& command, const std::string& option) {
    // NOLINTNEXTLINE(modernize-return-braced-init-list): the constructor is explicit
    return HostError((command.empty() ? command : command + ": ") + option + " is given twice");
}

void declareRun(CLI::App& run, OptionValues& parse) {
    // The options below bind straight into the run fields of `parse`, so `parse` must outlive the
    // parse.
    RunOptions& o = parse.line.run;
    run.description(RUN_DESCRIPTION);
    // The footer is built from three parts: this command's notes, the exit statuses, and the note
    // on errors.
    run.footer(RUN_FOOTER + exitStatusHelp(false) + ERRORS_NOTE);
    // FILE arguments may stand before, between or after the options.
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
    // --set is declared directly, not through oneValue, so it leaves no entry in `given` and may
    // repeat. Each attribute it names is still checked once, by setAttribute.
    run.add_option_function<std::string>(
           "--set",
           [&parse](const std::string& assignment) {
               // The first '=' splits the text, so the value may hold more. "A=b=c" gives name "A"
               // and value "b=c", and "A=" gives an empty value. "=x" and text with no '=' are
               // refused.
               const std::size_t equals = assignment.find('=');
               if (equals == std::string::npos || equals == 0) {
                   throw HostError("run: --set needs NAME=VALUE, not '" + assignment + "'");
               }
               setAttribute(parse, assignment.substr(0, equals), assignment.substr(equals + 1),
                            "--set");
           },
           "any attribute by name (may be given again, once for each attribute)")
        ->type_name("NAME=VALUE")
        ->trigger_on_parse();
    // Only the path text is stored here; checkRun refuses an empty one and checks the name.
    oneValue(run, parse, "--plugin", o.plugin,
             "the plug-in to load (default: $OSTREVEL_PLUGIN, else the one installed or "
             "built beside this program)")
        ->type_name("PATH");

    // The group puts this option under a "Message options" heading in the help.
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
    // A flag binds straight to the bool and does not go through `given`.
    run.add_flag("--unload", o.unload,
                 "every FILE is a queue unload file (the load/unload utility's text format): "
                 "each message goes to the node with its MQMD Format and, for MQIMS, the MQIIH "
                 "read from its data; with --output, out/ and failure/ get unload files that "
                 "load back")
        ->group("Message options");
    maxInputOption(run, parse);
    // maxInputOption returns nothing, so the option is looked up by name to move it into the run's
    // Message options group. Under inspect it stays in the default group.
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
    run.add_flag("--report", o.report,
                 "with --output: also write DIR/report.html, one page to open in a browser "
                 "(nothing fetched): the counts by route and reason, every message, filterable "
                 "and searchable, and each IMS body's segments")
        ->group("Output options");
    run.add_flag("--json", o.json,
                 "one JSON object per line, always on standard output, instead of the table")
        ->group("Output options");
    // Kept as text; checkRun reads it and checks it against MIN_JOBS and MAX_JOBS before filling
    // the run's jobs.
    oneValue(run, parse, "--jobs", parse.jobs,
             "evaluate on N threads at once (" + std::to_string(MIN_JOBS) + " to " +
                 std::to_string(MAX_JOBS) + ", default 1)")
        ->type_name("N")
        ->group("Output options");

    // An empty type name hides the placeholder in the help. Arguments after "--" are collected in
    // afterOptions and appended to these files by checkRun.
    run.add_option("FILE", o.files,
                   "message bodies; \"--\" ends the options: every later argument is a FILE")
        ->type_name("");
}

// Declares the inspect command's options and help the same way declareRun does for run.
void declareInspect(CLI::App& inspect, OptionValues& parse) {
    InspectOptions& o = parse.line.inspect;
    inspect.description(INSPECT_DESCRIPTION);
    inspect.footer(exitStatusHelp(true));
    inspect.add_flag("--hex", o.fullHex, "show all the data of each segment in hexadecimal");
    inspect.add_flag("--unload", o.unload,
                     "FILE is a queue unload file: show each message's MQMD fields, its MQIIH "
                     "and the segments of its body");
    maxInputOption(inspect, parse);
    // A single string, unlike run's list; checkInspect refuses a second FILE that arrives after
    // "--".
    inspect.add_option("FILE", o.file, "the framed body (\"-\": standard input)")->type_name("");
}

}  // namespace host
