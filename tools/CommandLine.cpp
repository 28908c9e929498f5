// CommandLine.cpp - the table of commands, from which the command line is parsed and
// dispatched and the help made, and the rules every command's options share: "--" ends the
// options wherever it stands, and no option is given twice.
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

#include "Commands.h"
#include "OptionChecks.h"
#include "OptionTable.h"
#include "common/ExitCodes.h"
#include "files/StandardStreams.h"

namespace host {
namespace {

constexpr char DESCRIPTION[] =
    "Loads the Ostrevel plug-in as a message broker does, on a simulated broker, and shows "
    "offline where messages go and why.";

constexpr char VERSION_DESCRIPTION[] =
    "the version of this program and of the plug-in it would load";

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
    void (*declare)(CLI::App& command, OptionValues& parse);
    void (*check)(OptionValues& parse);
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

// A flag given twice is refused by name, as an option that takes a value is (which refuses
// its second value as it is parsed): one rule for every option, so that no repetition, a
// slip or a script's doubled word, goes by unseen.
void refuseRepeatedFlags(const CLI::App& command, const std::string& name) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_expected_max() == 0 && option->count() > 1) {
            throw givenTwice(name, option->get_name());
        }
    }
}

// A flag takes no value: CLI11 would read "--force=no" as the flag left out and refuse
// "--report=x" in its own words; refused here by name, one rule for every flag, so that a
// value meant for a flag never goes by unseen.
void refuseFlagValues(const CLI::App& command, const std::string& name,
                      std::vector<std::string>::const_iterator begin,
                      std::vector<std::string>::const_iterator end) {
    for (auto arg = begin; arg != end; ++arg) {
        const std::size_t equals = arg->find('=');
        if (arg->rfind("--", 0) != 0 || equals == std::string::npos) continue;
        const std::string flag = arg->substr(0, equals);
        const CLI::Option* option = command.get_option_no_throw(flag);
        if (option != nullptr && option->get_expected_max() == 0) {
            std::string refusal = name.empty() ? name : name + ": ";
            refusal += flag + " takes no value";
            throw HostError(refusal);
        }
    }
}

}  // namespace

// One pass over the arguments, each rule of the command line in its place; split further, the
// rules would be read apart from the order they apply in.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    OptionValues parse;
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
    // "--" ends a command's options wherever it stands: what follows is FILEs, kept apart
    // here, as CLI11 takes no further FILE after "--" once one came before it.
    auto end = args.end();
    if (named != nullptr && named->declare != nullptr) {
        end = std::find(args.begin(), args.end(), END_OF_OPTIONS);
        if (end != args.end()) parse.afterOptions.assign(std::next(end), args.end());
    }
    if (named != nullptr) {
        refuseFlagValues(*namedApp, named->name, args.begin(), end);
    } else {
        refuseFlagValues(app, "", args.begin(), end);
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed{std::make_reverse_iterator(end), args.rend()};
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

    refuseRepeatedFlags(app, "");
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
        refuseRepeatedFlags(*namedApp, line.command);
        named->check(parse);
        line.execute = named->execute;
    }
    return line;
}

}  // namespace host
