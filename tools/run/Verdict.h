// Verdict.h - the differential check: what the plug-in did with a message, as the simulated
// broker recorded it, against what the reason implies; and the reasons only what the plug-in
// did can show.
#ifndef OSTREVEL_TOOLS_RUN_VERDICT_H
#define OSTREVEL_TOOLS_RUN_VERDICT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RunTypes.h"

namespace host {

// The route as the table shows it: "converted -> out", "unchanged -> failure" or "nowhere".
std::string routeText(const Observed& observed);

// True when the plug-in took the route the reason implies and, for a conversion, sent the
// body the rules produce (same size, same digest); otherwise `why` says how it differs.
bool agrees(const Reason& reason, const Observed& observed, std::string& why);

// A reason that only what the plug-in did can show (a failed propagation, or none), or
// nothing.
std::optional<ReasonCode> observedOnly(const Observed& observed);

// When the plug-in failed a message that the rules convert, and `jobs` work buffers of
// `bufferBytes` each (what the node's evaluations on that many threads hold at once) cannot be
// had in this process now: the reason that explains it. Otherwise nothing.
std::optional<Reason> noMemoryReason(const Reason& reason, const Observed& observed,
                                     std::size_t bufferBytes, int jobs);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_VERDICT_H
