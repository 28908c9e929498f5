// OptionChecks.cpp - each command's option values read from their text and checked, and
// what the options say together, after CLI11 has parsed them.
#include "OptionChecks.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "common/ExitCodes.h"
#include "common/NumberText.h"
#include "platform/Files.h"

namespace host {
namespace {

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

// Refuses, by name, two options that would each give the messages' Formats: --unload takes
// each message's from its unload file and --manifest from its lines, so neither goes with a
// later one of this table (the Format options go together).
void refuseFormatsGivenTwice(const RunOptions& o) {
    struct FormatSource {
        const char* option;
        bool given;
        const char* gives;  // what then gives each message its Formats; null for a Format option
    };
    const FormatSource sources[] = {
        {"--unload", o.unload, "each message's Formats come from its unload file"},
        {"--manifest", o.manifest.has_value(), "the manifest gives each message's Formats"},
        {"--mqmd-format", o.mqmdFormat.has_value(), nullptr},
        {"--iih-format", o.iihFormat.has_value(), nullptr},
    };
    for (const FormatSource* source = std::begin(sources); source != std::end(sources); ++source) {
        if (!source->given || source->gives == nullptr) continue;
        for (const FormatSource* other = source + 1; other != std::end(sources); ++other) {
            if (other->given) {
                throw HostError(std::string("run: ") + other->option + " does not go with " +
                                source->option + ": " + source->gives);
            }
        }
    }
}

}  // namespace

// Checks `run`'s values and what its options say together.
// One check after another, each with its own message.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void checkRun(OptionValues& parse) {
    RunOptions& o = parse.line.run;
    const OptionValues& raw = parse;
    o.files.insert(o.files.end(), raw.afterOptions.begin(), raw.afterOptions.end());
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
    if (o.output) {
        platform::refuseUnusableName(*o.output, "use output folder", "choose another --output");
    }
    if (o.plugin) platform::refuseUnusableName(*o.plugin, "load plug-in", "rename it");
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
    refuseFormatsGivenTwice(o);
    if (o.unload && o.files.empty()) {
        throw HostError("run: --unload needs the unload FILEs to replay (\"-\": standard input)");
    }
    if (o.unload && o.output && std::count(o.files.begin(), o.files.end(), STDIN_NAME) > 0) {
        throw HostError(
            "run: with --output, --unload reads each unload file twice (first to check it "
            "whole): name the files, not standard input");
    }
    if (!o.manifest && !o.mqmdFormat && !o.unload) {
        throw HostError(
            "run: give the messages' --mqmd-format (for example MQIMSVS), or a --manifest");
    }
    if (std::count(o.files.begin(), o.files.end(), STDIN_NAME) > 1) {
        throw HostError("run: standard input can be read only once");
    }
    // The flags that say what to do with the output folder, each refused by name without it.
    for (const auto& [given, flag] : {std::pair{o.force, "--force"}, {o.report, "--report"}}) {
        if (given && !o.output)
            throw HostError(std::string("run: ") + flag + " goes with --output");
    }
}

void checkInspect(OptionValues& parse) {
    for (const std::string& file : parse.afterOptions) {
        if (!parse.line.inspect.file.empty()) {
            throw HostError("inspect: give one FILE, not also '" + file + "'");
        }
        parse.line.inspect.file = file;
    }
    if (parse.line.inspect.file.empty()) {
        throw HostError("inspect: give the FILE to inspect");
    }
    if (parse.maxInput) parse.line.inspect.maxInput = inputLimit("inspect", *parse.maxInput);
}

}  // namespace host
