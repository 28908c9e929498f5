// RunCommand.cpp - `ostrevel-host run`: the outline of a run. The batch is named and its
// output paths decided, the node loaded and its settings read back; then window by window
// the messages go through the node, and each is judged against the rules, its output
// written, its row printed and counted; last the summary, and the exit code from the tally.
#include <unistd.h>

#include "Batch.h"
#include "Commands.h"
#include "NodeWindow.h"
#include "OutputPaths.h"
#include "RunReport.h"

namespace host {
namespace {

constexpr std::size_t PROGRESS_FROM = 20;  // messages in a batch before a progress bar shows

// The run's state from one window to the next.
class Run {
public:
    Run(const RunOptions& options, const LoadedNode& node, const std::vector<Entry>& entries)
        : options_(options),
          node_(node),
          entries_(entries),
          settings_(readSettings(node)),
          bodyToStdout_(entries.size() == 1 && !options.output && !options.json),
          report_(options, entries, settings_, bodyToStdout_ ? stderr : stdout,
                  isatty(STDERR_FILENO) != 0 && isatty(STDOUT_FILENO) == 0 &&
                      entries.size() >= PROGRESS_FROM) {}

    int execute() {
        warnAboutSettings(options_.attributes, settings_);
        if (options_.output) {
            prepareOutputFolder(*options_.output, options_.force);
        }
        for (std::size_t first = 0; first < entries_.size();) {
            std::vector<WindowMessage> window =
                runWindow(node_, settings_, entries_, first, options_.jobs, options_.maxInput);
            for (WindowMessage& message : window) {
                take(message);
                report_.progress(message.index + 1, entries_.size());
            }
            first += window.size();
        }
        report_.endProgress();
        if (single_) writeSingleBody();
        report_.summary(tally_);
        return runExitCode(tally_.messages, tally_.toOut, tally_.disagreements);
    }

private:
    // Judges one message against the rules, writes its output, prints its row and counts it.
    void take(WindowMessage& message) {
        const Entry& entry = entries_[message.index];
        Observed& observed = message.observed;
        std::string why;
        const bool agreed = agrees(message.reason, observed, why);
        const std::optional<ReasonCode> seen = observedOnly(observed);
        std::string reasonText = seen ? reasonLabel(*seen, settings_) : message.reason.text;
        if (!agreed) {
            report_.disagreement(entry, why, message.reason);
            reasonText = "DISAGREES with the rules: " + why;
        }
        const std::uint64_t outputBytes = observed.sentBody.size();
        std::optional<std::string> written;
        if (options_.output && observed.terminal) {
            const auto path = outputPath(*options_.output, entry, *observed.terminal);
            writeOutput(path, observed.sentBody);
            written = path.string();
        } else if (bodyToStdout_ && observed.terminal) {
            single_ = std::move(observed.sentBody);
        }
        const Row row{entry,
                      observed,
                      seen.value_or(message.reason.code),
                      reasonText,
                      agreed,
                      written,
                      message.inputBytes,
                      outputBytes};
        report_.row(row);
        tally_.count(row);
    }

    // A single message's body goes to standard output, never to a terminal.
    void writeSingleBody() const {
        if (isatty(STDOUT_FILENO) != 0) {
            writeTo(stderr, "(body not written to a terminal: redirect it, or use --output DIR)\n");
        } else {
            writeBytesTo(stdout, single_->data(), single_->size());
        }
    }

    const RunOptions& options_;
    const LoadedNode& node_;
    const std::vector<Entry>& entries_;
    NodeSettings settings_;
    bool bodyToStdout_;
    RunReport report_;
    RunTally tally_;
    std::optional<std::vector<std::uint8_t>> single_;  // the body for standard output
};

}  // namespace

int runCommand(const RunOptions& options, const char* argv0) {
    std::vector<Entry> entries = batchOf(options);
    if (options.output) {
        nameOutputs(entries);
    }
    const LoadedNode node =
        loadNode(options.plugin.value_or(defaultPluginPath(argv0)), options.attributes);
    Run run(options, node, entries);
    return run.execute();
}

}  // namespace host
