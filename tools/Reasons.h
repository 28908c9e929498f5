// Reasons.h - why a message goes where it goes, worked out by ostrevel-host itself, and the
// differential check of that reason against what the plug-in did.
//
// The reason comes from the library's own rules (policy decoding, Format narrowing and
// classification, the decimal rule, segment wrapping and checking) applied to the same
// attributes, as the node holds them, and the same message; nothing of the plug-in's
// behaviour or log is changed or read for it. The run then compares the route and body the
// reason implies with what the plug-in sent: a differential check on every message.
#ifndef OSTREVEL_TOOLS_REASONS_H
#define OSTREVEL_TOOLS_REASONS_H

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "Classification.h"
#include "PluginLoader.h"

namespace host {

// Stable codes, in the order of REASONS below.
enum class ReasonCode {
    Converted,
    ForwardedNotIms,
    NotImsRefused,
    NoMqiih,
    MqiihFormatNotImsvs,
    NoMqiihUnderImsiih,
    FormatUnreadable,
    MaxSizeNegative,
    MaxSizeZero,
    OverMaxSize,
    TooLongForOneSegment,
    BrokenFraming,
    NoMemory,
    BrokerError,
    TerminalNotAttached,
};

// What a summary label ends with, from the node's settings.
enum class LabelSuffix { None, Msgtypes, Capacity, CapacityInParentheses };

// One reason: its code, its name as --json gives it, and its label in summaries.
struct ReasonInfo {
    ReasonCode code;
    const char* name;
    const char* label;
    LabelSuffix suffix;
};

// Every reason, once.
inline constexpr ReasonInfo REASONS[] = {
    // out: the body was reframed
    {ReasonCode::Converted, "converted", "converted", LabelSuffix::None},
    // out: no IMS Format, MSGTYPES forwards such messages
    {ReasonCode::ForwardedNotIms, "forwarded-not-ims", "forwarded as not IMS", LabelSuffix::None},
    // failure: no IMS Format, MSGTYPES (ALLIMS, IMSIIH) refuses them
    {ReasonCode::NotImsRefused, "not-ims", "not IMS under MSGTYPES ", LabelSuffix::Msgtypes},
    // failure: MQMD Format MQIMS, but no MQIIH header or no Format in it
    {ReasonCode::NoMqiih, "no-mqiih", "MQIMS without an MQIIH header", LabelSuffix::None},
    // failure: MQMD Format MQIMS, MQIIH Format not MQIMSVS
    {ReasonCode::MqiihFormatNotImsvs, "mqiih-format-not-mqimsvs", "MQIIH Format not MQIMSVS",
     LabelSuffix::None},
    // failure: MQMD Format MQIMSVS under MSGTYPES IMSIIH
    {ReasonCode::NoMqiihUnderImsiih, "no-mqiih-under-imsiih", "no MQIIH under MSGTYPES IMSIIH",
     LabelSuffix::None},
    // failure: a Format value too long for the node's read
    {ReasonCode::FormatUnreadable, "format-unreadable", "Format too long to read",
     LabelSuffix::None},
    // failure: MAXMSGDATASIZE below 0
    {ReasonCode::MaxSizeNegative, "max-size-negative", "MAXMSGDATASIZE negative ",
     LabelSuffix::CapacityInParentheses},
    // failure: MAXMSGDATASIZE 0 and a body that is not empty
    {ReasonCode::MaxSizeZero, "max-size-zero", "MAXMSGDATASIZE 0", LabelSuffix::None},
    // failure: a body longer than MAXMSGDATASIZE
    {ReasonCode::OverMaxSize, "over-max-size", "over MAXMSGDATASIZE ", LabelSuffix::Capacity},
    // failure: a TOIMS body over 32,767 bytes
    {ReasonCode::TooLongForOneSegment, "too-long-for-one-segment", "too long for one segment",
     LabelSuffix::None},
    // failure: a FROMIMS body that is not a valid run of segments
    {ReasonCode::BrokenFraming, "broken-framing", "broken framing", LabelSuffix::None},
    // failure: a conversion found no memory for its work buffer (judged after the run)
    {ReasonCode::NoMemory, "no-memory", "no memory for a work buffer", LabelSuffix::None},
    // Seen only in what the plug-in did, never implied by the rules:
    // the plug-in logged "Message not propagated"
    {ReasonCode::BrokerError, "broker-error", "broker error", LabelSuffix::None},
    // the message went nowhere
    {ReasonCode::TerminalNotAttached, "terminal-not-attached", "terminal not attached",
     LabelSuffix::None},
};
inline constexpr std::size_t REASON_CODES = std::size(REASONS);

// True when every row of REASONS stands at its code's place.
constexpr bool reasonsInCodeOrder() {
    for (std::size_t i = 0; i < REASON_CODES; ++i) {
        if (static_cast<std::size_t>(REASONS[i].code) != i) return false;
    }
    return true;
}
static_assert(reasonsInCodeOrder(), "REASONS lists every code once, in the enum's order");

// What the rules say of one message.
struct Reason {
    ReasonCode code;
    std::string text;                // the reason in words, with the sizes and offsets that matter
    bool toOut;                      // the terminal the rules imply: "out", else "failure"
    bool converted;                  // the rules imply a converted (new) message
    std::uint64_t outputDigest = 0;  // converted: digest of the body the rules produce
    std::uint64_t outputBytes = 0;   // converted: its size
};

// The node's settings, as it holds them (read back through its getAttribute).
struct NodeSettings {
    std::u16string msgtypes;
    std::u16string direction;
    std::u16string maxSize;
    ostrevel::NodePolicy policy{};
    std::int32_t capacity = 0;
};

// One message as the run gives it to the node.
struct MessageShape {
    std::optional<std::u16string> mqmdFormat;  // none: the MQMD has no Format
    std::optional<std::u16string> iihFormat;   // none: no MQIIH header
    std::string iihProblem;                    // why data that says MQIMS has no MQIIH
    std::optional<std::int32_t> encoding;      // the MQMD's Encoding, when known
};

// True when `body`, refused for its framing, would frame exactly with every LL read
// little-endian: a sender that wrote its prefixes in its own byte order.
bool framesLittleEndian(const std::vector<std::uint8_t>& body);

// "LL written little-endian" (with "; MQMD Encoding N" when `encoding` is known) for a body
// that frames so, else the empty text: the hint a refusal for broken framing carries.
std::string littleEndianHint(const std::vector<std::uint8_t>& body,
                             const std::optional<std::int32_t>& encoding);

// What the plug-in did with one message, as the simulated broker recorded it.
struct Observed {
    std::optional<std::string> terminal;  // none: the message went nowhere
    bool converted = false;
    std::vector<std::uint8_t> sentBody;
    std::optional<brokersim::LogRecord> log;
};

// The node's settings, read back through its getAttribute as evaluate reads them.
NodeSettings readSettings(const LoadedNode& node);

// The rules' reason for a message of `shape` with `body` on a node with `settings`.
Reason explainMessage(const NodeSettings& settings, const MessageShape& shape,
                      const std::vector<std::uint8_t>& body);

// The route as the table shows it: "converted -> out", "unchanged -> failure" or "nowhere".
std::string routeText(const Observed& observed);

// The differential check: true when the plug-in took the route the reason implies and, for a
// conversion, sent the body the rules produce; otherwise `why` says how it differs.
bool agrees(const Reason& reason, const Observed& observed, std::string& why);

// A reason that only what the plug-in did can show (a failed propagation, or none), or
// nothing.
std::optional<ReasonCode> observedOnly(const Observed& observed);

// When the plug-in failed a message that the rules convert, and `jobs` work buffers of
// `bufferBytes` each (what the node's evaluations on that many threads hold at once) cannot be
// had in this process now: the reason that explains it. Otherwise nothing.
std::optional<Reason> noMemoryReason(const Reason& reason, const Observed& observed,
                                     std::size_t bufferBytes, int jobs);

// The bytes of the work buffer a conversion on a node with `settings` takes.
std::size_t workBufferBytes(const NodeSettings& settings);

// The name --json gives a reason, e.g. "over-max-size".
const char* reasonCodeName(ReasonCode code);
// A short label for the summary, e.g. "over MAXMSGDATASIZE 10".
std::string reasonLabel(ReasonCode code, const NodeSettings& settings);

}  // namespace host

#endif  // OSTREVEL_TOOLS_REASONS_H
