// RunReport.cpp - the table, the JSON lines (nlohmann-json), the progress bar and the summary
// of `run`.
#include "RunReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "NodeNames.h"
#include "common/DisplayText.h"
#include "common/TerminalNames.h"
#include "files/StandardStreams.h"
#include "platform/Files.h"
#include "run/OutputPaths.h"
#include "run/RunTypes.h"
#include "run/Verdict.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;  // keys in the order they are set

// The bar has thirty cells. progress fills done * 30 / total of them, rounding down, so 7 of 20
// messages gives 210 / 20 = 10 '#' and 20 blanks, and the bar is full only at the last message.
constexpr int PROGRESS_WIDTH = 30;
// The two minimums match the header words "input" and "output", so the header fits before any name
// has been measured.
constexpr std::size_t NAME_COLUMN_MIN = 5;    // "input"
constexpr std::size_t OUTPUT_COLUMN_MIN = 6;  // "output"
constexpr std::size_t NAME_COLUMN_MAX = 40;
constexpr std::size_t OUTPUT_COLUMN_MAX = 50;
constexpr std::size_t ROUTE_COLUMN = 21;  // "unchanged -> failure"
constexpr std::size_t BYTES_COLUMN = 8;
constexpr std::size_t LOG_COLUMN = 31;  // "information: Message propagated"
constexpr char COLUMN_GAP[] = "  ";

// Any log type other than LOG_ERROR is named "information".
const char* logTypeName(std::int32_t type) {
    return type == LOG_ERROR ? "error" : "information";
}

// A message whose run left no log record shows "-" in the log column.
std::string logText(const std::optional<brokersim::LogRecord>& log) {
    if (!log) return "-";
    return std::string(logTypeName(log->type)) + ": " + log->text;
}

}  // namespace

// Each row adds one to messages and one to exactly one of nowhere, toOut or toFailure, so those
// three always add up to messages; converted plus unchanged equals toOut.
void RunTally::count(const Row& row) {
    ++messages;
    if (!row.agrees) ++disagreements;
    // The rules' reason names the route the rules imply; a reason only the plug-in's doing
    // shows (a terminal not attached) names the route taken.
    const bool byRoute = row.agrees || observedOnly(row.observed).has_value();
    // The reason code's value indexes the three per-route arrays directly.
    const auto code = static_cast<std::size_t>(row.code);
    // A disagreeing row without an observed-only reason goes to its route's Disagreeing counter
    // instead, so each route's line in the summary adds up to that route's count.
    if (!row.observed.terminal) {
        ++nowhere;
        ++(byRoute ? nowhereReasons[code] : nowhereDisagreeing);
    } else if (*row.observed.terminal == TERMINAL_OUT_NAME) {
        ++toOut;
        ++(row.observed.converted ? converted : unchanged);
        ++(byRoute ? outReasons[code] : outDisagreeing);
    } else {
        ++toFailure;
        ++(byRoute ? failureReasons[code] : failureDisagreeing);
    }
}

RunReport::RunReport(const RunOptions& options, const NodeSettings& settings, std::FILE* stream,
                     bool progress)
    : options_(options),
      settings_(settings),
      stream_(stream),
      progress_(progress),
      nameWidth_(NAME_COLUMN_MIN),
      outputWidth_(OUTPUT_COLUMN_MIN) {}

// Runs for each window before its rows are printed. For example, a name 12 cells wide raises
// nameWidth_ from 5 to 12, and one 60 cells wide only to 40.
void RunReport::widen(const std::vector<WindowMessage>& window) {
    for (const WindowMessage& message : window) {
        const Entry& entry = message.entry;
        nameWidth_ =
            std::max(nameWidth_, std::min(displayWidth(quotedName(entry.name)), NAME_COLUMN_MAX));
        // The output column is sized by each message's path under the failure terminal, and that
        // width serves rows for either terminal.
        if (options_.output) {
            const std::size_t longest = displayWidth(quotedName(
                platform::textOf(outputPath(*options_.output, entry, TERMINAL_FAILURE_NAME))));
            outputWidth_ = std::max(outputWidth_, std::min(longest, OUTPUT_COLUMN_MAX));
        }
    }
}

// Always written to standard error, with --json as well, so it never mixes with the rows on the
// report stream.
void RunReport::disagreement(const Entry& entry, const std::string& why, const Reason& reason) {
    writeTo(stderr, std::string(TOOL_NAME) + ": DISAGREEMENT on " + quotedName(entry.name) + ": " +
                        why + " (" + reason.text + ")\n");
}

// Name and output columns are padded to the widths widen reached, route and log to fixed widths.
// Byte counts are right-aligned, and a message that reached no terminal shows "-" for its output
// bytes.
std::string RunReport::tableLine(const Row& row) const {
    std::string line =
        padRight(quotedName(row.entry.name), nameWidth_) + COLUMN_GAP +
        padRight(routeText(row.observed), ROUTE_COLUMN) + COLUMN_GAP +
        padLeft(std::to_string(row.inputBytes), BYTES_COLUMN) + COLUMN_GAP +
        padLeft(row.observed.terminal ? std::to_string(row.outputBytes) : "-", BYTES_COLUMN) +
        COLUMN_GAP;
    if (options_.output) {
        // The output column appears only with --output, and shows "-" when this message's output
        // was not written.
        line += padRight(row.written ? quotedName(*row.written) : "-", outputWidth_) + COLUMN_GAP;
    }
    return line + padRight(logText(row.observed.log), LOG_COLUMN) + COLUMN_GAP +
           safeLine(row.reasonText) + "\n";
}

// ordered_json keeps the keys in the order set here. The "...Hex" companions appear only when the
// text beside them is not valid UTF-8.
std::string RunReport::messageJson(const Row& row) {
    Json line;
    line["input"] = row.entry.name;
    if (!isValidUtf8(row.entry.name)) line["inputHex"] = hexOf(row.entry.name);
    line["output"] = row.written ? Json(*row.written) : Json(nullptr);
    if (row.written && !isValidUtf8(*row.written)) line["outputHex"] = hexOf(*row.written);
    line["terminal"] = row.observed.terminal ? Json(*row.observed.terminal) : Json(nullptr);
    line["converted"] = row.observed.converted;
    line["inputBytes"] = row.inputBytes;
    line["outputBytes"] = row.observed.terminal ? Json(row.outputBytes) : Json(nullptr);
    line["reason"] = {{"code", reasonCodeName(row.code)}, {"text", row.reasonText}};
    line["log"] = row.observed.log ? Json{{"type", logTypeName(row.observed.log->type)},
                                          {"text", row.observed.log->text}}
                                   : Json(nullptr);
    line["agrees"] = row.agrees;
    // The MQMD and IIH fields appear only for a message read from an unload file, and msgId is
    // null when its hex text is empty.
    if (const UnloadOrigin* origin = row.entry.unload.get()) {
        line["msgId"] = origin->msgIdHex.empty() ? Json(nullptr) : Json(origin->msgIdHex);
        line["mqmdFormat"] = row.entry.mqmdFormat;
        if (!isValidUtf8(row.entry.mqmdFormat)) line["mqmdFormatHex"] = hexOf(row.entry.mqmdFormat);
        line["encoding"] = origin->encoding;
        line["ccsid"] = origin->ccsid;
        line["iihFormat"] = origin->iih ? Json(origin->iih->format) : Json(nullptr);
        if (origin->iih && !origin->iih->formatExact) line["iihFormatHex"] = origin->iih->formatHex;
    }
    // Bytes that are not UTF-8 become U+FFFD; their exact form is in the "...Hex" fields.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// With --json each row is one self-contained line, and there is no header.
void RunReport::row(const Row& row) {
    if (options_.json) {
        writeTo(stream_, messageJson(row) + "\n");
        return;
    }
    if (!headerWritten_) {  // written with the first row, so that an error comes alone
        std::string header = padRight("input", nameWidth_) + COLUMN_GAP +
                             padRight("route", ROUTE_COLUMN) + COLUMN_GAP +
                             padLeft("in", BYTES_COLUMN) + COLUMN_GAP +
                             padLeft("out", BYTES_COLUMN) + COLUMN_GAP;
        if (options_.output) header += padRight("output", outputWidth_) + COLUMN_GAP;
        writeTo(stream_, header + padRight("log", LOG_COLUMN) + COLUMN_GAP + "reason\n");
        headerWritten_ = true;
    }
    writeTo(stream_, tableLine(row));
}

// Does nothing without a bar. When there is one, total is at least PROGRESS_FROM, so the division
// has no zero divisor. The leading '\r' redraws the bar in place on the open line.
void RunReport::progress(std::size_t done, std::size_t total) const {
    if (!progress_) return;
    const auto filled = static_cast<int>(done * PROGRESS_WIDTH / total);
    writeOpenLineToStandardError(
        "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
        std::string(static_cast<std::size_t>(PROGRESS_WIDTH - filled), ' ') + "] " +
        std::to_string(done) + "/" + std::to_string(total));
}

// Walks REASONS in their listed order and skips zero counts. For example, counts of 3 and 1 plus 2
// disagreeing give "3 A, 1 B, 2 where the plug-in and its rules disagree", with the disagreeing
// part always last.
std::string RunReport::byReason(const std::array<std::size_t, REASON_CODES>& counts,
                                std::size_t disagreeing) const {
    std::string text;
    for (const ReasonInfo& reason : REASONS) {
        const std::size_t count = counts[static_cast<std::size_t>(reason.code)];
        if (count == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " +
                reasonLabel(reason.code, settings_);
    }
    if (disagreeing > 0) {
        text += (text.empty() ? "" : ", ") + std::to_string(disagreeing) + " " + DISAGREEING_LABEL;
    }
    return text;
}

// Each reason's count is summed over the three routes, and only reasons with a count appear.
// Disagreeing rows show only in "disagreements", and toOut is not emitted because converted plus
// unchanged equals it.
std::string RunReport::summaryJson(const RunTally& tally) {
    Json reasons = Json::object();
    for (const ReasonInfo& reason : REASONS) {
        const auto code = static_cast<std::size_t>(reason.code);
        const std::size_t count =
            tally.outReasons[code] + tally.failureReasons[code] + tally.nowhereReasons[code];
        if (count != 0) reasons[reason.name] = count;
    }
    Json counts;
    counts["messages"] = tally.messages;
    counts["converted"] = tally.converted;
    counts["unchanged"] = tally.unchanged;
    counts["failure"] = tally.toFailure;
    counts["nowhere"] = tally.nowhere;
    counts["disagreements"] = tally.disagreements;
    counts["reasons"] = reasons;
    return Json{{"summary", counts}}.dump();
}

// Static, because the open line is standard-error state shared by the whole process.
void RunReport::endProgress() {
    endOpenLine();
}

// The per-route lines follow the first line only for routes that some message took, so byReason is
// never asked about an empty route.
void RunReport::summary(const RunTally& tally) const {
    if (options_.json) {
        writeTo(stream_, summaryJson(tally) + "\n");
    } else {
        writeTo(stream_, plural(tally.messages, "message") + ": " +
                             std::to_string(tally.converted) + " converted to out, " +
                             std::to_string(tally.unchanged) + " unchanged to out, " +
                             std::to_string(tally.toFailure) + " to failure, " +
                             std::to_string(tally.nowhere) + " nowhere\n");
        if (tally.toOut > 0) {
            writeTo(stream_, std::to_string(tally.toOut) + " to out: " +
                                 byReason(tally.outReasons, tally.outDisagreeing) + "\n");
        }
        if (tally.toFailure > 0) {
            writeTo(stream_, std::to_string(tally.toFailure) + " to failure: " +
                                 byReason(tally.failureReasons, tally.failureDisagreeing) + "\n");
        }
        if (tally.nowhere > 0) {
            writeTo(stream_, std::to_string(tally.nowhere) + " nowhere: " +
                                 byReason(tally.nowhereReasons, tally.nowhereDisagreeing) + "\n");
        }
    }
    // This closing line goes to standard error even with --json, so it comes after the summary and
    // whatever the report stream holds.
    if (tally.disagreements > 0) {
        writeTo(stderr, std::string(TOOL_NAME) + ": " + plural(tally.disagreements, "message") +
                            " went elsewhere than the node's own rules say (see above): "
                            "the plug-in and its rules disagree\n");
    }
}

}  // namespace host
