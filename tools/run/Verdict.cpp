// Verdict.cpp - the route and body the plug-in sent, held against the reason.
#include "Verdict.h"
#include "Reasons.h"

#include <memory>
#include <new>

#include "BodyDigest.h"
#include "common/DisplayText.h"
#include "common/TerminalNames.h"

namespace host {

// No terminal gives "nowhere" whatever converted says.
std::string routeText(const Observed& observed) {
    if (!observed.terminal) return "nowhere";
    return std::string(observed.converted ? "converted" : "unchanged") + " -> " +
           *observed.terminal;
}

// Builds the expected route in the same words routeText uses, so one string comparison catches
// both a wrong terminal and a wrong conversion.
bool agrees(const Reason& reason, const Observed& observed, std::string& why) {
    const std::string expected = std::string(reason.converted ? "converted" : "unchanged") +
                                 " -> " +
                                 (reason.toOut ? TERMINAL_OUT_NAME : TERMINAL_FAILURE_NAME);
    if (routeText(observed) != expected) {
        why = "the plug-in sent it " + routeText(observed) + ", the rules say " + expected;
        return false;
    }
    // The body is checked only for a conversion. The size is compared first, so the digest is
    // computed only when the sizes match.
    if (reason.converted &&
        (observed.sentBody.size() != reason.outputBytes ||
         bodyDigest(observed.sentBody.data(), observed.sentBody.size()) != reason.outputDigest)) {
        why = "the plug-in's converted body (" + std::to_string(observed.sentBody.size()) +
              " bytes) differs from the rules' (" + std::to_string(reason.outputBytes) + " bytes)";
        return false;
    }
    return true;
}

// The error log is tested first, so a message with an error log and no terminal counts as
// BrokerError.
std::optional<ReasonCode> observedOnly(const Observed& observed) {
    if (observed.log && observed.log->type == LOG_ERROR) return ReasonCode::BrokerError;
    if (!observed.terminal) return ReasonCode::TerminalNotAttached;
    return std::nullopt;
}

std::optional<Reason> noMemoryReason(const Reason& reason, const Observed& observed,
                                     std::size_t bufferBytes, int jobs) {
    // Only a message the rules convert that ended on the failure terminal unchanged is a
    // candidate.
    const bool failedConversion = reason.converted && observed.terminal &&
                                  *observed.terminal == TERMINAL_FAILURE_NAME &&
                                  !observed.converted;
    if (!failedConversion) return std::nullopt;
    // The same allocations the node's evaluations made, tried at once.
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    // Every buffer stays held in buffers until the function returns, so all jobs allocations exist
    // together. Each one is freed at return.
    for (int i = 0; i < jobs; ++i) {
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bufferBytes]);
        if (!buffer) {
            // toOut and converted are false, which is the unchanged failure route. With jobs 4 the
            // text ends " (4 threads at once)"; with 1 it has no suffix.
            return Reason{ReasonCode::NoMemory,
                          "no memory for a work buffer of " + plural(bufferBytes, "byte") +
                              (jobs > 1 ? " (" + std::to_string(jobs) + " threads at once)" : ""),
                          false, false};
        }
        buffers.push_back(std::move(buffer));
    }
    return std::nullopt;
}

}  // namespace host
