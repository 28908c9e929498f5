// RunReport.h - what `run` prints: one row per message as a table or as JSON lines, the
// progress bar, the disagreements, and the summary; and the tally the summary and the exit code
// come from. Printing only: the judging is done by the caller.
#ifndef OSTREVEL_TOOLS_RUNREPORT_H
#define OSTREVEL_TOOLS_RUNREPORT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "run/NodeSettings.h"
#include "run/Reasons.h"
#include "run/RunTypes.h"

namespace host {

// One message as judged, ready to print and count.
struct Row {
    const Entry& entry;
    const Observed& observed;
    ReasonCode code;         // the rules' reason, or what only the plug-in's doing shows
    std::string reasonText;  // its words, or how the plug-in and the rules differ
    bool agrees;
    std::optional<std::string> written;  // the output file, with --output
    std::uint64_t inputBytes;
    std::uint64_t outputBytes;
};

// The run's counts by route and reason. A message the plug-in sent elsewhere than its rules
// say is counted by the route it took and as a disagreement, never under the rules' reason,
// which names another route: so that the summary's lines agree with each other.
struct RunTally {
    std::size_t messages = 0, converted = 0, unchanged = 0, toOut = 0, toFailure = 0, nowhere = 0,
                disagreements = 0;
    std::array<std::size_t, REASON_CODES> outReasons{};
    std::array<std::size_t, REASON_CODES> failureReasons{};
    std::array<std::size_t, REASON_CODES> nowhereReasons{};
    std::size_t outDisagreeing = 0, failureDisagreeing = 0, nowhereDisagreeing = 0;

    void count(const Row& row);
};

// The words a summary gives the messages the plug-in sent elsewhere than its rules say.
inline constexpr char DISAGREEING_LABEL[] = "where the plug-in and its rules disagree";

class RunReport {
public:
    // One message as --json prints it, as one line of JSON without its line end; the report
    // page embeds the same text.
    [[nodiscard]] static std::string messageJson(const Row& row);
    // The summary object --json prints last, without its line end.
    [[nodiscard]] static std::string summaryJson(const RunTally& tally);

    // Rows and the summary go to `stream`; a progress bar shows on standard error when
    // `progress`.
    RunReport(const RunOptions& options, const NodeSettings& settings, std::FILE* stream,
              bool progress);

    // Widens the table's columns, never narrowing them, for the names of a window about to be
    // printed.
    void widen(const std::vector<WindowMessage>& window);

    // The DISAGREEMENT line on standard error for a message the plug-in sent elsewhere.
    static void disagreement(const Entry& entry, const std::string& why, const Reason& reason);
    // One message's row: a table line (the header with the first) or a JSON line.
    void row(const Row& row);
    // The progress bar after `done` of `total` messages.
    void progress(std::size_t done, std::size_t total) const;
    // Ends the progress bar's line, when there is one.
    static void endProgress();
    // The summary of the run, and the closing line on standard error when the plug-in and its
    // rules disagreed.
    void summary(const RunTally& tally) const;

private:
    [[nodiscard]] std::string tableLine(const Row& row) const;
    [[nodiscard]] std::string byReason(const std::array<std::size_t, REASON_CODES>& counts,
                                       std::size_t disagreeing) const;

    const RunOptions& options_;
    const NodeSettings& settings_;
    std::FILE* stream_;
    bool progress_;
    bool headerWritten_ = false;
    std::size_t nameWidth_;
    std::size_t outputWidth_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUNREPORT_H
