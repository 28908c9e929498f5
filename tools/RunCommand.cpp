// RunCommand.cpp - `ostrevel-host run`: the outline of a run. A first pass over the batch
// checks every message and, with --output, decides and checks every output path before
// anything is removed or written; the node is loaded and its settings read back; then window
// by window the messages go through the node, and each is judged against the rules, its
// output written into the staging folder, its row printed and counted; when every message is
// through the outputs are moved into place; last the summary, and the exit code from the
// tally. A run that fails removes its staging folder, and its last line says so.

#include <new>

#include "Commands.h"
#include "ReportPage.h"
#include "RunReport.h"
#include "common/DisplayText.h"
#include "files/OutputLimits.h"
#include "files/OutputStage.h"
#include "files/StandardStreams.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"
#include "run/Batch.h"
#include "run/NodeWindow.h"
#include "run/OutputPaths.h"
#include "run/PluginLoader.h"
#include "run/UnloadOutputs.h"
#include "run/Verdict.h"

namespace host {
namespace {

constexpr std::size_t PROGRESS_FROM = 20;  // messages in a batch before a progress bar shows
// The words of a run with --output that ends early: its standard output closed (`| head`), or
// a stop request that came once the outputs were being put in place.
constexpr char CLOSED_OUTPUT_WORDS[] = "standard output was closed";
constexpr char NOT_KEPT_WORDS[] = "the rows shown name outputs that were not kept";
constexpr char TOO_LATE_WORDS[] =
    "interrupted while the outputs were put in place, too late to undo";

// What the first pass learns of the batch.
struct BatchPlan {
    std::size_t messages = 0;              // 0 when there was no first pass
    std::vector<std::string> outputNames;  // with --output: each message's path below DIR/T/
};

// Reads the whole batch once, without its bodies: every manifest line and every unload file
// is checked whole, the messages counted, and with --output every output path decided and
// checked. Unload files that can be read only once are read once, as the run goes, and only
// without --output.
BatchPlan planBatch(BatchSource& batch, const RunOptions& options) {
    BatchPlan plan;
    if (options.unload) {
        if (const std::optional<std::string> once = batch.unloadReadOnlyOnce()) {
            if (options.output) {
                throw HostError(
                    quotedName(inputName(*once)) +
                    " can be read only once: --output reads each unload file twice (first to "
                    "check it whole); copy it to a file first");
            }
            return plan;  // a bad message ends the run where it is reached
        }
    }
    std::optional<OutputPlanner> planner;
    if (options.output) planner.emplace(*options.output, options.manifest);
    if (planner && options.unload) {
        // An unload file's messages go to one output per terminal, named after the file.
        for (const std::string& file : options.files) {
            Entry unit;
            unit.name = unit.path = file;
            planner->add(unit);
        }
    }
    if (options.unload) {
        plan.messages = batch.checkUnloads();  // reads no body it would throw away
    } else {
        while (const std::optional<Entry> entry = batch.next()) {
            ++plan.messages;
            if (planner) planner->add(*entry);
        }
    }
    if (planner) {
        plan.outputNames = planner->finish();
        checkOutputPaths(*options.output, plan.outputNames);
    }
    batch.rewind();
    return plan;
}

// The run's state from one window to the next.
class Run {
public:
    Run(const RunOptions& options, const LoadedNode& node, BatchSource& batch, BatchPlan plan)
        : options_(options),
          node_(node),
          batch_(batch),
          plan_(std::move(plan)),
          settings_(readSettings(node)),
          bodyToStdout_(plan_.messages == 1 && !options.output && !options.json && !options.unload),
          report_(options, settings_, bodyToStdout_ ? stderr : stdout,
                  platform::isTerminal(stderr) && !platform::isTerminal(stdout) &&
                      plan_.messages >= PROGRESS_FROM) {}

    int execute() {
        for (const std::string& warning : settingsWarnings(options_.attributes, settings_,
                                                           options_.jobs, machineMemoryBytes())) {
            writeTo(stderr, warning + "\n");
        }
        if (!options_.output) {
            runBatch();
            RunReport::endProgress();
            if (single_) writeSingleBody();
            report_.summary(tally_);
        } else {
            stage_.emplace(*options_.output, options_.force);
            if (!stage_->recovered().empty()) {
                writeTo(stderr,
                        safeLine(std::string(TOOL_NAME) + ": " + stage_->recovered()) + "\n");
            }
            try {
                // Held here: a page not finished is closed and removed as the error leaves
                // this block, before the stage is abandoned.
                std::optional<ReportPage> page;
                if (options_.report) page.emplace(*stage_, options_, settings_, node_.path);
                page_ = page ? &*page : nullptr;
                runBatch();
                RunReport::endProgress();
                if (page) page->finish(tally_);
                // The report reaches its reader before the outputs are kept: a full or closed
                // standard output fails the run, and DIR stays as it was.
                report_.summary(tally_);
                flushStandardOutput();
                stage_->commit();
            } catch (const Interrupted& stop) {
                throw Interrupted(stop.signal(), abandon(stop.what()));
            } catch (const HostError& error) {
                throw HostError(abandon(error.what()));
            } catch (const std::bad_alloc&) {
                throw HostError(abandon("out of memory"));
            } catch (const ClosedPipe&) {  // the reader has gone: a stop, and nothing is kept
                sayNotKept(abandon(CLOSED_OUTPUT_WORDS));
                throw;
            }
            // A stop that came past the point of no return: the run has finished, and says so.
            if (const int signal = platform::interruption()) {
                throw Interrupted(signal, std::string(TOO_LATE_WORDS) + ": " +
                                              quotedName(*options_.output) +
                                              " holds this run's outputs");
            }
        }
        return runExitCode(tally_.messages, tally_.toOut, tally_.disagreements);
    }

private:
    // However a run with --output fails or is stopped: the progress line ended, the unload
    // outputs' open files closed before they go, and everything the run made in DIR removed.
    // Returns `error` worded for the user, with what became of DIR.
    std::string abandon(const std::string& error) {
        RunReport::endProgress();
        unloadOutputs_ = UnloadOutputs();
        return stage_->abandon(error);
    }

    // Says on standard error, as the tool's last line, that the rows shown name outputs the
    // stopped run did not keep; a closed standard error takes nothing, and that is all.
    static void sayNotKept(const std::string& what) noexcept {
        try {
            writeTo(stderr,
                    safeLine(std::string(TOOL_NAME) + ": " + what + "; " + NOT_KEPT_WORDS) + "\n");
        } catch (...) {  // nowhere left to say it: the closed pipe ends the tool all the same
        }
    }

    // Every message through the node, judged, written and reported, window by window.
    void runBatch() {
        for (;;) {
            std::vector<WindowMessage> window = runWindow(node_, settings_, batch_, options_.jobs,
                                                          options_.maxInput, options_.report);
            if (window.empty()) break;
            for (WindowMessage& message : window) nameOutput(message.entry, plan_.outputNames);
            report_.widen(window);
            for (WindowMessage& message : window) {
                platform::stopIfInterrupted();
                take(message);
                report_.progress(message.entry.index + 1, plan_.messages);
            }
        }
        platform::stopIfInterrupted();
        unloadOutputs_.finish();
    }

    // Judges one message against the rules, writes its output, prints its row and counts it.
    void take(WindowMessage& message) {
        const Entry& entry = message.entry;
        Observed& observed = message.observed;
        std::string why;
        bool agreed = agrees(message.reason, observed, why);
        const std::optional<ReasonCode> seen = observedOnly(observed);
        ReasonCode code = seen.value_or(message.reason.code);
        std::string reasonText = seen ? reasonLabel(*seen, settings_) : message.reason.text;
        if (!agreed) {
            // A conversion the plug-in failed for want of memory is an ordinary route.
            const std::optional<Reason> noMemory =
                noMemoryReason(message.reason, observed, workBufferBytes(settings_), options_.jobs);
            if (noMemory) {
                agreed = true;
                code = noMemory->code;
                reasonText = noMemory->text;
            } else {
                RunReport::disagreement(entry, why, message.reason);
                reasonText = "DISAGREES with the rules: " + why;
            }
        }
        const std::uint64_t outputBytes = observed.sentBody.size();
        std::optional<std::string> written;
        if (stage_ && observed.terminal) {
            // Written into the staging folder, named where it will be once the run is through.
            const std::string below = outputBelow(entry, *observed.terminal);
            if (entry.unload) {
                unloadOutputs_.add(*stage_, below, *observed.terminal, entry, observed.sentBody);
            } else {
                stage_->write(below, observed.sentBody);
            }
            written = platform::textOf(outputPath(*options_.output, entry, *observed.terminal));
        } else if (bodyToStdout_ && observed.terminal) {
            single_ = std::move(observed.sentBody);
        }
        const Row row{entry,   observed,           code,       reasonText, agreed,
                      written, message.inputBytes, outputBytes};
        report_.row(row);
        tally_.count(row);
        if (page_ != nullptr) page_->add(row, message.inputBody);
    }

    // A single message's body goes to standard output, never to a terminal. Not with
    // --unload: a body without its MQMD is not what the queue held; --output writes each
    // message back whole, as an unload file.
    void writeSingleBody() const {
        if (platform::isTerminal(stdout)) {
            writeTo(stderr, "(body not written to a terminal: redirect it, or use --output DIR)\n");
        } else {
            writeBytesTo(stdout, single_->data(), single_->size());
        }
    }

    const RunOptions& options_;
    const LoadedNode& node_;
    BatchSource& batch_;
    BatchPlan plan_;
    NodeSettings settings_;
    bool bodyToStdout_;
    RunReport report_;
    RunTally tally_;
    std::optional<OutputStage> stage_;  // with --output
    ReportPage* page_ = nullptr;        // with --report, while the batch runs
    UnloadOutputs unloadOutputs_;
    std::optional<std::vector<std::uint8_t>> single_;  // the body for standard output
};

}  // namespace

int runCommand(const RunOptions& options, const char* argv0) {
    // A stop request (Ctrl-C, SIGTERM, a closed terminal) unwinds the run like any failure.
    platform::watchInterrupts();
    BatchSource batch(options);
    BatchPlan plan = planBatch(batch, options);
    const LoadedNode node =
        loadNode(options.plugin.value_or(defaultPluginPath(argv0)), options.attributes);
    Run run(options, node, batch, std::move(plan));
    return run.execute();
}

}  // namespace host
